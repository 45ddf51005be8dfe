#ifndef KV_LAUNCHER_SHARED_STATE_H_
#define KV_LAUNCHER_SHARED_STATE_H_

#include <cstdint>
#include <map>
#include <string>

namespace kv {

// What the update server's HEAD answer said of a package: the fingerprint
// of the file it offers.
struct ServerOffer {
  std::int64_t size = -1;
  std::string last_modified;  // the server's text, as written
  bool operator==(const ServerOffer&) const = default;
};

// Process-wide state of the main module, shared by the start sequence, the
// update check, the installer and the connection window.
struct SharedState {
  // The installation folder exactly as read, followed by "\kv32.exe".
  std::string client_exe_path;
  bool need_main_update = false;
  bool need_shell_update = false;
  // Set by the connection window's handlers of the HTTP component's events.
  bool download_finished = false;
  // The FTP transfer's cancel request.
  bool cancel_transfer = false;
  // The last update check's answer per package, by the package's kept
  // copy path; the installer records it once the file is installed or
  // refused, so the same server file is not fetched again.
  std::map<std::string, ServerOffer> offers;
  // This process holds the installation lock.
  bool installation_locked = false;
};

}  // namespace kv

#endif  // KV_LAUNCHER_SHARED_STATE_H_
