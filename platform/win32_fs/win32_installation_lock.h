#ifndef KV_PLATFORM_WIN32_FS_WIN32_INSTALLATION_LOCK_H_
#define KV_PLATFORM_WIN32_FS_WIN32_INSTALLATION_LOCK_H_

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/installation_lock.h"

namespace kv {

// A named mutex per installation folder, shared by every session of the
// machine where the system allows it (else by this session's programs).
// Its handle is never inherited, so a started client does not keep it;
// a holder that dies leaves it abandoned, which counts as free.
class Win32InstallationLock : public InstallationLock {
 public:
  Win32InstallationLock() = default;
  ~Win32InstallationLock() override;
  Win32InstallationLock(const Win32InstallationLock&) = delete;
  Win32InstallationLock& operator=(const Win32InstallationLock&) = delete;

  Result TryTake(const std::string& folder, std::int32_t wait_ms) override;

  // The mutex's name for `folder`, without its namespace: the same for
  // every way of writing the same folder (letter case, a last backslash,
  // a relative path).
  static std::wstring NameFor(const std::string& folder);

 private:
  void Let();

  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_FS_WIN32_INSTALLATION_LOCK_H_
