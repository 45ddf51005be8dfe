#ifndef KV_PLATFORM_POSIX_FS_POSIX_INSTALLATION_LOCK_H_
#define KV_PLATFORM_POSIX_FS_POSIX_INSTALLATION_LOCK_H_

#include <cstdint>
#include <string>

#include "platform/installation_lock.h"

namespace kv {

// The lock is an advisory whole-file lock on "KORVANDEL.lock" in the
// installation folder. The kernel lets go of it when the process ends,
// however it ends; the file itself stays, empty. Programs the launcher
// starts do not inherit it. A folder where no lock file can be opened
// (read-only, another user's) gives kUnavailable.
class PosixInstallationLock : public InstallationLock {
 public:
  static constexpr char kFileName[] = "KORVANDEL.lock";

  PosixInstallationLock() = default;
  ~PosixInstallationLock() override;
  PosixInstallationLock(const PosixInstallationLock&) = delete;
  PosixInstallationLock& operator=(const PosixInstallationLock&) = delete;

  Result TryTake(const std::string& folder, std::int32_t wait_ms) override;

 private:
  int fd_ = -1;
};

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_FS_POSIX_INSTALLATION_LOCK_H_
