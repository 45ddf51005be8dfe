#ifndef KV_TESTS_FAKES_OFFLINE_MACHINE_H_
#define KV_TESTS_FAKES_OFFLINE_MACHINE_H_

#include <memory>
#include <string_view>

#include "platform/crypto.h"
#include "platform/internet_connection.h"

namespace kv {

// A machine that is never online, so no update check runs.
class OfflineConnection : public InternetConnection {
 public:
  bool IsConnected() override { return false; }
};

// The crypto of runs that stay offline: never asked.
class UnusedCrypto : public Crypto {
 public:
  std::unique_ptr<Sha256> NewSha256() override { return nullptr; }
  bool VerifyP256Sha256(std::string_view, std::string_view, std::string_view) override {
    return false;
  }
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_OFFLINE_MACHINE_H_
