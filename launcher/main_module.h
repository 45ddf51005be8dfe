#ifndef KV_LAUNCHER_MAIN_MODULE_H_
#define KV_LAUNCHER_MAIN_MODULE_H_

#include <string>

#include "launcher/shared_state.h"

namespace kv {

// The main module's operations that the connection window's sign-on road
// uses beside the start sequence.
class MainModule {
 public:
  virtual ~MainModule() = default;
  virtual SharedState& State() = 0;
  virtual bool IsOnline() = 0;
  // May raise run-time errors (the caller's trap handles them).
  virtual bool IsUpdateAvailable(const std::string& local_file, const std::string& address) = 0;
  virtual void InstallUpdates() = 0;
  // The update server's host name setting ("" when not configured).
  virtual std::string UpdateHostName() = 0;
  // Closes the progress window if it is open.
  virtual void CloseProgressWindow() = 0;
};

}  // namespace kv

#endif  // KV_LAUNCHER_MAIN_MODULE_H_
