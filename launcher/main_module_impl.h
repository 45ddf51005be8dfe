#ifndef KV_LAUNCHER_MAIN_MODULE_IMPL_H_
#define KV_LAUNCHER_MAIN_MODULE_IMPL_H_

#include <string>

#include "launcher/main_module.h"
#include "platform/run_log.h"

namespace kv {

class CommonRegistry;
class ComponentHost;
class Credentials;
class Crypto;
class FileSystem;
class InternetConnection;
class MessageBoxes;
class MessagePump;
class PatchComponent;
class ProgressWindow;
class UpdateCheck;
class UpdateInstaller;
class UpdateServiceConnector;
class WindowSystem;

// The main module's operations over the program's services.
class MainModuleImpl : public MainModule {
 public:
  struct Parts {
    SharedState& state;
    WindowSystem& windows;
    InternetConnection& connection;
    MessagePump& pump;
    UpdateCheck& update_check;
    ProgressWindow& progress;
    MessageBoxes& boxes;
    // Where the installer finds its transfer components.
    ComponentHost& components;
    FileSystem& files;
    Credentials& credentials;
    // Proves packages with the publisher key the settings hold when the
    // installer runs, so a key set after start-up counts.
    Crypto& crypto;
    // The update settings are read from here each time they are needed.
    CommonRegistry& settings;
    InstallationLock& lock;
    // Where the update road's decisions are written.
    RunLog& log = NoLog();
    // The machine's update service, when the program can reach one.
    UpdateServiceConnector* update_service = nullptr;
    // Applies deltas; without it packages are always fetched whole.
    PatchComponent* patcher = nullptr;
  };

  explicit MainModuleImpl(Parts parts) : parts_(parts) {}

  SharedState& State() override { return parts_.state; }
  bool CloseRunningInstances(const std::string& title_pattern) override;
  bool IsUpdatingSwitchedOff() override;
  bool IsOnline() override;
  InstallationLock::Result TakeInstallationLock(std::int32_t wait_ms) override;
  bool IsUpdateAvailable(const std::string& local_file, const std::string& address) override;
  void InstallUpdates() override;
  std::string UpdateHostName() override;
  void CloseProgressWindow() override;

  // Removes what an interrupted installation left behind (see
  // UpdateInstaller::CleanLeftovers). Raises when the update settings
  // cannot be read.
  void CleanLeftovers();

 private:
  UpdateInstaller MakeInstaller();

  Parts parts_;
  bool lock_busy_logged_ = false;
};

}  // namespace kv

#endif  // KV_LAUNCHER_MAIN_MODULE_IMPL_H_
