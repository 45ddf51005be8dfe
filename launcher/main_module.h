#ifndef KV_LAUNCHER_MAIN_MODULE_H_
#define KV_LAUNCHER_MAIN_MODULE_H_

#include <cstdint>
#include <string>

#include "launcher/shared_state.h"
#include "platform/installation_lock.h"

namespace kv {

// The main module's operations: what the start sequence drives, what the
// installer asks of it and what the connection window's sign-on calls.
// One interface, so each of them can be exercised with a fake.
class MainModule {
 public:
  virtual ~MainModule() = default;
  virtual SharedState& State() = 0;
  // Stops every running client whose window title matches; true when no
  // client window is left.
  virtual bool CloseRunningInstances(const std::string& title_pattern) = 0;
  // True when updating is plainly switched off, so no update check can run;
  // never raises (a broken switch setting answers false).
  virtual bool IsUpdatingSwitchedOff() = 0;
  virtual bool IsOnline() = 0;
  // Takes the lock of the folder the packages live in, for the rest of
  // the process, waiting up to `wait_ms`; kTaken at once when this process
  // holds it already.
  virtual InstallationLock::Result TakeInstallationLock(std::int32_t wait_ms) = 0;
  // May raise run-time errors; the caller's error handler reports them.
  virtual bool IsUpdateAvailable(const std::string& local_file, const std::string& address) = 0;
  // Reports its own failures; run-time errors it does not handle pass up.
  // Does nothing while another process holds the installation lock.
  virtual void InstallUpdates() = 0;
  // The update server's host name as package addresses begin with it ("" when
  // not configured). Read when asked, so a broken setting raises where the
  // caller handles errors.
  virtual std::string UpdateHostName() = 0;
  // Closes the progress window if it is open.
  virtual void CloseProgressWindow() = 0;
};

}  // namespace kv

#endif  // KV_LAUNCHER_MAIN_MODULE_H_
