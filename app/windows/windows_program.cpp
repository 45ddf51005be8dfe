#include "app/windows/windows_program.h"

#include <exception>
#include <vector>

#include "app/windows/network_parts.h"
#include "common/run_time_error.h"
#include "connection/connection_host.h"
#include "connection/internet_file_hookup.h"
#include "connection/lazy_component_host.h"
#include "dates/time_convert.h"
#include "httpfile/internet_file.h"
#include "launcher/ftp_notifications.h"
#include "launcher/kvau_main.h"
#include "launcher/main_module_impl.h"
#include "launcher/packages.h"
#include "launcher/start_sequence.h"
#include "launcher/update_check.h"
#include "launcher/update_settings.h"
#include "platform/win32_connection/win32_connection_form.h"
#include "platform/win32_fs/win32_file_system.h"
#include "platform/win32_online/win32_internet_connection.h"
#include "platform/win32_process/win32_process_launcher.h"
#include "platform/win32_ras/system_ras_dialer.h"
#include "platform/win32_registry/win32_app_settings.h"
#include "platform/win32_registry/win32_registry.h"
#include "platform/win32_time/win32_time_zone.h"
#include "platform/win32_ui/win32_application.h"
#include "platform/win32_ui/win32_hidden_connection_window.h"
#include "platform/win32_ui/win32_message_boxes.h"
#include "platform/win32_ui/win32_message_pump.h"
#include "platform/win32_ui/win32_progress_window.h"
#include "platform/win32_windows/win32_window_system.h"
#include "settings/common_registry.h"

namespace kv {
namespace {

// A setting read outside any error trap: a value too long to read counts as
// not set rather than ending the program.
std::string ReadQuietly(CommonRegistry& settings, const char* section, const char* key) {
  try {
    return settings.GetAppSetting(section, key, "");
  } catch (const RunTimeError&) {
    return {};
  }
}

}  // namespace

struct WindowsProgram::Parts {
  explicit Parts(ConnectionWindowView view) : view_kind(view) { lazy_host.Attach(host); }

  UpdateSettings Update() { return ReadUpdateSettings(settings); }

  std::unique_ptr<ConnectionView> MakeView() {
    if (view_kind == ConnectionWindowView::kHidden) {
      return std::make_unique<Win32HiddenConnectionWindow>();
    }
    auto made = std::make_unique<Win32ConnectionForm>();
    form = made.get();
    return made;
  }

  ConnectionWindowView view_kind;
  Win32ConnectionForm* form = nullptr;  // owned by the connection window, once made

  Win32Registry registry;
  CommonRegistry settings{registry};
  AppSettingReader get_app_setting = [this](const std::string& section, const std::string& key,
                                            const std::string& fallback) {
    return settings.GetAppSetting(section, key, fallback);
  };
  Win32FileSystem files;
  Win32TimeZone zone;
  TimeConvert time_convert{zone};
  NetworkParts network = MakeNetworkParts(files);
  Win32WindowSystem windows;
  Win32MessagePump pump;
  Win32MessageBoxes boxes;
  Win32Application application;
  Win32ProcessLauncher launcher;
  Win32InternetConnection connection;
  Win32AppSettings app_settings;
  SharedState state;
  Win32ProgressWindow progress{L"PROGRESS_BACKGROUND", L"KORVANDEL_ICON"};

  // The connection window needs the main module, which needs the window
  // as its component host: it stands in until the window's host exists.
  LazyComponentHost lazy_host;
  FtpNotifications ftp_events{progress, boxes, pump, state, lazy_host};
  UpdateCheck update_check{get_app_setting, lazy_host, time_convert, files};
  MainModuleImpl main_module{{state, windows, connection, pump, update_check, progress, boxes,
                              lazy_host, files, *network.credentials, *network.crypto,
                              settings}};
  ConnectionHost host{
      {main_module, application, boxes, pump, launcher, app_settings},
      {[this] { return MakeView(); },
       [] { return std::make_unique<SystemRasDialer>(); },
       [this] { return network.ftp(Update()); },
       [this] { return network.zlib(); },
       [this](frmMain& window) {
         return PlaceInternetFile(
             std::make_unique<InternetFile>(*network.internet, files, pump), window);
       }},
      &ftp_events};
};

WindowsProgram::WindowsProgram(ConnectionWindowView view)
    : parts_(std::make_unique<Parts>(view)) {}

WindowsProgram::~WindowsProgram() = default;

void WindowsProgram::RunLauncher(const std::string& argument_text) {
  Parts& p = *parts_;
  // A Windows program gets one argument text; it reaches the client as is.
  StartSequence sequence({p.state, p.main_module, p.progress, p.boxes, p.pump, p.launcher,
                          p.lazy_host, p.application},
                         {ReadQuietly(p.settings, "Support", "EMail"),
                          ReadQuietly(p.settings, "Support", "Telephone"), {argument_text}});
  bool leftovers_cleaned = false;
  p.progress.SetActivationHandler([&p, &sequence, &leftovers_cleaned] {
    // What an interrupted installation left behind goes before the check,
    // so that the check sees its package as stale again; only once, as a
    // later activation may fall inside a running installation.
    if (!leftovers_cleaned) {
      leftovers_cleaned = true;
      try {
        p.main_module.CleanLeftovers();
      } catch (const RunTimeError&) {
        // Unreadable update settings: the start sequence meets them in its trap.
      }
    }
    // Nothing may leave a window procedure as an exception: what escapes
    // the sequence's own trap ends the program here, with a message.
    try {
      sequence.OnActivate();
    } catch (const RunTimeError& error) {
      EndWithUnexpectedError(error.Description(), error.Number());
    } catch (const std::exception& error) {
      EndWithUnexpectedError(error.what(), 0);
    }
  });
  Main(p.get_app_setting, p.state, p.progress);
  p.application.EndProcess(kExitClientNotStarted);
}

void WindowsProgram::RunConnectionWindow() {
  Parts& p = *parts_;
  p.state.client_exe_path =
      ClientProgramIn(p.settings.GetAppSetting("General", "AppPath", kDefaultAppPath));
  p.host.Window().OpenForSignOn();
  if (p.form != nullptr) p.form->RunMessageLoop();
  p.application.EndProcess(kExitClientNotStarted);
}

void EndWithUnexpectedError(const std::string& what, int number) {
  Win32MessageBoxes boxes;
  const std::string title = number != 0 ? "Error: " + std::to_string(number) : std::string();
  boxes.Show("KORVANDEL BootStrap stopped unexpectedly: " + what, MessageButtons::kOk,
             MessageIcon::kCritical, title);
  Win32Application().EndProcess(kExitClientNotStarted);
}

}  // namespace kv
