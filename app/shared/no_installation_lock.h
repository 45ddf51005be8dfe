#ifndef KV_APP_SHARED_NO_INSTALLATION_LOCK_H_
#define KV_APP_SHARED_NO_INSTALLATION_LOCK_H_

#include "platform/installation_lock.h"

namespace kv {

// Placeholder: no lock can be made (replaced by the systems' locks).
class NoInstallationLock : public InstallationLock {
 public:
  Result TryTake(const std::string&, std::int32_t) override { return Result::kUnavailable; }
};

}  // namespace kv

#endif  // KV_APP_SHARED_NO_INSTALLATION_LOCK_H_
