#ifndef KV_APP_SHARED_PROGRAM_CORE_H_
#define KV_APP_SHARED_PROGRAM_CORE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/logged_message_boxes.h"
#include "app/shared/logged_process_launcher.h"
#include "app/shared/on_demand_patcher.h"
#include "connection/connection_host.h"
#include "connection/lazy_component_host.h"
#include "dates/time_convert.h"
#include "launcher/ftp_notifications.h"
#include "launcher/kvau_main.h"
#include "launcher/main_module_impl.h"
#include "launcher/shared_state.h"
#include "launcher/update_check.h"
#include "launcher/update_settings.h"
#include "settings/common_registry.h"

namespace kv {

class AppSettings;
class Application;
class Credentials;
class Crypto;
class FileSystem;
class InstallationLock;
class Internet;
class InternetConnection;
class MessageBoxes;
class MessagePump;
class ProcessLauncher;
class ProgressWindow;
class Registry;
class RunLog;
class TimeZone;
class UpdateServiceConnector;
class WindowSystem;

// The services one system gives the program; each program makes them for
// its system and keeps them for the process's life.
struct ProgramBackends {
  Registry& registry;
  FileSystem& files;
  TimeZone& zone;
  WindowSystem& windows;
  MessagePump& pump;
  MessageBoxes& boxes;
  Application& application;
  ProcessLauncher& launcher;
  InternetConnection& connection;
  AppSettings& app_settings;
  Credentials& credentials;
  Crypto& crypto;
  ProgressWindow& progress;
  // Keeps a second launcher from updating the same folder at once.
  InstallationLock& installation_lock;
  // The user's run log: the core's parts write what they decide to it.
  RunLog& log;
  // Where this system keeps the user's and the machine's settings, for the
  // log.
  std::string settings_places;
  // The machine's update service; none: the program replaces files itself.
  UpdateServiceConnector* update_service = nullptr;
};

// How the system's parts of the connection window are made; each is called
// when the window is first created.
struct ConnectionWindowMakers {
  std::function<std::unique_ptr<ConnectionView>()> view;
  std::function<std::unique_ptr<Dialer>()> dialer;
  // Given the update settings of the moment the window is created.
  std::function<std::unique_ptr<FtpComponent>(const FtpClientOptions& options)> ftp;
  std::function<std::unique_ptr<ZlibComponent>()> zlib;
  // The process-long library the HTTP component works over.
  std::function<Internet&()> internet;
  // Runs with the HTTP component once it is placed on the window; may be
  // left empty.
  std::function<void(const std::shared_ptr<InternetFile>& component, frmMain& window)> placed;
  // Applies deltas, made when the first one is; left empty, packages are
  // always fetched whole.
  std::function<std::unique_ptr<PatchComponent>()> patcher;
};

// Hands the progress window's activation handler to the system's window.
using ActivationHookup = std::function<void(std::function<void()> handler)>;
// Hands the handler of the user's cancel (Escape, closing the window) to
// the system's progress window.
using CancelHookup = std::function<void(std::function<void()> handler)>;
// Reports an error that escaped every trap and ends the process.
using UnexpectedErrorEnd = void (*)(const std::string& what, int number);

// The core objects of a run, wired over one system's services: the
// settings, the main module with the update check, and the connection
// window as the host of the transfer components.
class ProgramCore {
 public:
  ProgramCore(ProgramBackends backends, ConnectionWindowMakers makers);
  ProgramCore(const ProgramCore&) = delete;
  ProgramCore& operator=(const ProgramCore&) = delete;

  // The start-up program: the progress window's first activation runs the
  // start sequence, which ends the process. `arguments` reach the client
  // unchanged; what escapes the sequence's own trap goes to
  // `end_unexpectedly`.
  [[noreturn]] void RunLauncher(std::vector<std::string> arguments,
                                const ActivationHookup& hook_activation,
                                const CancelHookup& hook_cancel,
                                UnexpectedErrorEnd end_unexpectedly);

  // The sign-on program: opens the connection window for sign-on and runs
  // `run_until_closed`, the system's loop; the window's closing ends the
  // process.
  [[noreturn]] void RunConnectionWindow(const std::function<void()>& run_until_closed);

 private:
  // The program, its version and the settings in force, to the run log.
  void LogStart(const std::string& what_it_does);

  ProgramBackends backends_;
  // Every box and the client's start reach the run log through these.
  LoggedMessageBoxes boxes_;
  LoggedProcessLauncher launcher_;
  CommonRegistry settings_;
  AppSettingReader get_app_setting_;
  TimeConvert time_convert_;
  SharedState state_;
  // The connection window needs the main module, which needs the window
  // as its component host: it stands in until the window's host exists.
  LazyComponentHost lazy_host_;
  FtpNotifications ftp_events_;
  UpdateCheck update_check_;
  std::optional<OnDemandPatcher> patcher_;
  MainModuleImpl main_module_;
  ConnectionHost host_;
};

}  // namespace kv

#endif  // KV_APP_SHARED_PROGRAM_CORE_H_
