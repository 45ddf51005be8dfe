#ifndef KV_PLATFORM_CNG_ECDSA_DER_H_
#define KV_PLATFORM_CNG_ECDSA_DER_H_

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The DER forms around a P-256 key and signature, for a crypto library that
// wants raw numbers. Everything here is plain byte work on untrusted input:
// any deviation from strict DER is refused.

// The uncompressed point (0x04, X, Y: 65 bytes) of a SubjectPublicKeyInfo
// that holds an EC public key on the P-256 curve; nothing for any other
// key type, curve, point form or a malformed structure.
std::optional<std::string> P256PointFromSpki(std::string_view spki_der);

// The 64 bytes r || s (each big-endian, left-padded to 32 bytes) of a DER
// ECDSA-Sig-Value; nothing when it is not strict DER (long or non-minimal
// lengths, negative or zero-padded numbers, trailing bytes) or a number
// needs more than 32 bytes.
std::optional<std::string> P256SignatureFromDer(std::string_view der);

// The DER bytes between "-----BEGIN PUBLIC KEY-----" and
// "-----END PUBLIC KEY-----" as base64 text (line breaks optional), or
// nothing when the markers are missing. The decoding itself is the
// caller's.
std::optional<std::string> PemPublicKeyBody(std::string_view pem);

}  // namespace kv

#endif  // KV_PLATFORM_CNG_ECDSA_DER_H_
