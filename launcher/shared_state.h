#ifndef KV_LAUNCHER_SHARED_STATE_H_
#define KV_LAUNCHER_SHARED_STATE_H_

#include <string>

namespace kv {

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
};

}  // namespace kv

#endif  // KV_LAUNCHER_SHARED_STATE_H_
