#ifndef KV_PLATFORM_CNG_CPU_SHA256_H_
#define KV_PLATFORM_CNG_CPU_SHA256_H_

#include <memory>

#include "platform/crypto.h"

namespace kv {

// SHA-256 on the processor's own SHA instructions. Windows' CNG uses them
// too, but the CNG of Wine hashes in plain code at a fifth of the speed,
// which users running the client under Wine pay on every update's check.
// Null when the processor lacks the instructions; the caller then hashes
// through CNG.
std::unique_ptr<Sha256> NewCpuSha256();

}  // namespace kv

#endif  // KV_PLATFORM_CNG_CPU_SHA256_H_
