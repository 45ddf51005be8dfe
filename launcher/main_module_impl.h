#ifndef KV_LAUNCHER_MAIN_MODULE_IMPL_H_
#define KV_LAUNCHER_MAIN_MODULE_IMPL_H_

#include <functional>
#include <string>

#include "launcher/launcher_operations.h"
#include "launcher/main_module.h"

namespace kv {

class InternetConnection;
class MessagePump;
class UpdateCheck;
class WindowSystem;

// The main module's operations, assembled from their parts: what the start
// sequence drives and what the connection window's sign-on calls.
class MainModuleImpl : public LauncherOperations, public MainModule {
 public:
  struct Parts {
    SharedState& state;
    WindowSystem& windows;
    InternetConnection& connection;
    MessagePump& pump;
    UpdateCheck& update_check;
    std::function<void()> install_updates;
    std::function<void()> close_progress_window;
    // The update server's host name as package addresses begin with it.
    std::function<std::string()> update_host;
  };

  explicit MainModuleImpl(Parts parts) : parts_(std::move(parts)) {}

  bool CloseRunningInstances(const std::string& title_pattern) override;
  bool IsOnline() override;
  bool IsUpdateAvailable(const std::string& local_file, const std::string& address) override;
  void InstallUpdates() override;

  SharedState& State() override { return parts_.state; }
  std::string UpdateHostName() override;
  void CloseProgressWindow() override;

 private:
  Parts parts_;
};

}  // namespace kv

#endif  // KV_LAUNCHER_MAIN_MODULE_IMPL_H_
