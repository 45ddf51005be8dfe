#ifndef KV_LAUNCHER_SHARED_STATE_H_
#define KV_LAUNCHER_SHARED_STATE_H_

#include <string>

namespace kv {

// Process-wide state of the main module, shared by the start sequence, the
// update check, the installer and the connection window.
struct SharedState {
  // The installation folder exactly as read, followed by "\kv32.exe".
  std::string ClientExePath;
  bool NeedMainUpdate = false;
  bool NeedShellUpdate = false;
  // Set by the connection window's handlers of the HTTP component's events.
  bool DownloadFinished = false;
  // The FTP transfer's cancel request.
  bool CancelTransfer = false;
};

}  // namespace kv

#endif  // KV_LAUNCHER_SHARED_STATE_H_
