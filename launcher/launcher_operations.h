#ifndef KV_LAUNCHER_LAUNCHER_OPERATIONS_H_
#define KV_LAUNCHER_LAUNCHER_OPERATIONS_H_

#include <string>

namespace kv {

// The main module's steps that the start sequence drives, one interface so
// the sequence can be exercised with fakes.
class LauncherOperations {
 public:
  virtual ~LauncherOperations() = default;
  // True when no client window is left.
  virtual bool CloseRunningInstances(const std::string& title_pattern) = 0;
  virtual bool IsOnline() = 0;
  // May raise run-time errors.
  virtual bool IsUpdateAvailable(const std::string& local_file, const std::string& address) = 0;
  // Reports its own failures; run-time errors it does not handle pass up.
  virtual void InstallUpdates() = 0;
  // The update server's host name as package addresses begin with it
  // (read when the check needs it, so a broken setting meets the trap).
  virtual std::string UpdateHostName() = 0;
};

}  // namespace kv

#endif  // KV_LAUNCHER_LAUNCHER_OPERATIONS_H_
