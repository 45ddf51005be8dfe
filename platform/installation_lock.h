#ifndef KV_PLATFORM_INSTALLATION_LOCK_H_
#define KV_PLATFORM_INSTALLATION_LOCK_H_

#include <cstdint>
#include <string>

namespace kv {

// A lock per installation folder that one launcher holds while it checks
// for and installs updates, so two launchers never update the same folder
// at once. Held until the lock object is destroyed or the process ends
// (a launcher that crashes lets go of it).
class InstallationLock {
 public:
  enum class Result {
    kTaken,        // this process holds the lock now
    kBusy,         // another process held it for the whole wait
    kUnavailable,  // no lock can be made here: go on without one
  };
  virtual ~InstallationLock() = default;
  // Tries to take the lock of the installation folder `folder` (a program
  // path, as the file system takes it), waiting up to `wait_ms`.
  virtual Result TryTake(const std::string& folder, std::int32_t wait_ms) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_INSTALLATION_LOCK_H_
