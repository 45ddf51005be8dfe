#include "app/wiring/program.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QPixmap>

#include "app/wiring/ftp_options.h"
#include "settings/common_registry.h"
#include "common/run_time_error.h"
#include "dates/time_convert.h"
#include "connection/connection_host.h"
#include "connection/internet_file_hookup.h"
#include "connection/lazy_component_host.h"
#include "httpfile/internet_file.h"
#include "launcher/ftp_notifications.h"
#include "launcher/kvau_main.h"
#include "launcher/main_module_impl.h"
#include "launcher/packages.h"
#include "launcher/start_sequence.h"
#include "launcher/update_check.h"
#include "launcher/update_settings.h"
#include "platform/netrc/netrc_credentials.h"
#include "platform/netstate/linux_internet_connection.h"
#include "platform/networkmanager/nm_dialer.h"
#include "platform/networkmanager/nm_online.h"
#include "platform/nodialer/no_service_dialer.h"
#include "platform/posix_fs/drive_path_map.h"
#include "platform/posix_fs/posix_file_system.h"
#include "platform/posix_process/posix_process_launcher.h"
#include "platform/posix_time/posix_time_zone.h"
#include "platform/qt/qt_application.h"
#include "app/wiring/qt_internet_file_site.h"
#include "app/wiring/on_demand_crypto.h"
#include "app/wiring/session_bus_stand_in.h"
#include "app/wiring/update_module_loader.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/qt/qt_message_pump.h"
#include "platform/qt/qt_progress_window.h"
#include "platform/qt/qt_window_preload.h"
#include "platform/qt_connection/qt_app_settings.h"
#include "platform/qt_connection/qt_connection_form.h"
#include "platform/regfile/reg_file_registry.h"
#include "platform/x11/x11_window_system.h"

// Resources compiled into a static library must be registered by hand.
static void InitProgramResources() { Q_INIT_RESOURCE(resources); }

namespace kv {
namespace {

// A setting read where no error handler is: a value too long to read counts as
// not set rather than ending the program.
std::string ReadQuietly(CommonRegistry& settings, const char* section, const char* key) {
  try {
    return settings.GetAppSetting(section, key, "");
  } catch (const RunTimeError&) {
    return {};
  }
}

}  // namespace

struct Program::Parts {
  Parts(int& argc, char** argv) : qt(argc, argv) {
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QApplication::setWindowIcon(icon);
    lazy_host.Attach(host);
    // Qt's accessibility bridge looks for its bus once, when first asked;
    // asked now, before anything is started with this environment.
    QAccessible::isActive();
    no_bus_started.Release();
  }

  UpdateSettings Update() { return ReadUpdateSettings(settings); }

  std::unique_ptr<Dialer> MakeDialer() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected() && NetworkManagerDialer::ServiceRuns(bus)) {
      return std::make_unique<NetworkManagerDialer>(bus);
    }
    return std::make_unique<NoServiceDialer>();
  }

  SessionBusStandIn no_bus_started;  // before Qt, which may look for the bus from its start
  // Registered before anything reads the pictures, the preload first.
  bool resources_registered = (InitProgramResources(), true);
  // Started before Qt: the window's fonts and pictures load while Qt
  // connects to the display.
  QtWindowPreload preload{QStringLiteral(":/korvandel/progress_background.png"),
                          QStringLiteral(":/korvandel/korvandel.png")};
  QApplication qt;
  const QIcon icon{QPixmap::fromImage(preload.Icon())};
  RegFileRegistry registry;
  CommonRegistry settings{registry};
  AppSettingReader get_app_setting = [this](const std::string& section, const std::string& key,
                                            const std::string& fallback) {
    return settings.GetAppSetting(section, key, fallback);
  };
  PosixFileSystem files;
  PosixTimeZone zone;
  TimeConvert time_convert{zone};
  // HTTP, FTP, unpacking and the crypto library: loaded with the first
  // update check, so a start with updating off never loads them.
  UpdateModule update_module;
  X11WindowSystem windows;
  QtMessagePump pump;
  QtMessageBoxes boxes;
  QtApplication application;
  PosixProcessLauncher launcher{[](const std::string& path) { return MapDrivePath(path); }};
  LinuxInternetConnection connection{
      [] { return NetworkManagerReportsOnline(QDBusConnection::systemBus()); }};
  NetrcCredentials credentials;
  QtAppSettings app_settings;
  SharedState state;
  QtProgressWindow progress{preload.Picture(), icon};
  OnDemandCrypto crypto{[this]() -> Crypto& { return update_module.Backends().CryptoLibrary(); }};

  // The connection window needs the main module, which needs the window
  // as its component host: it stands in until the window's host exists.
  LazyComponentHost lazy_host;
  FtpNotifications ftp_events{progress, boxes, pump, state, lazy_host};
  UpdateCheck update_check{get_app_setting, lazy_host, time_convert, files};
  MainModuleImpl main_module{{state, windows, connection, pump, update_check, progress, boxes,
                              lazy_host, files, credentials, crypto, settings}};
  ConnectionHost host{
      {main_module, application, boxes, pump, launcher, app_settings},
      {[] { return std::make_unique<QtConnectionForm>(); }, [this] { return MakeDialer(); },
       [this] { return update_module.Backends().MakeFtp(files, FtpOptionsFor(Update(), files)); },
       [this] { return update_module.Backends().MakeZlib(files); },
       [this](frmMain& window) {
         Internet& internet = update_module.Backends().InternetLibrary();
         std::shared_ptr<InternetFile> component =
             PlaceInternetFile(std::make_unique<InternetFile>(internet, files, pump), window);
         // Its place on the form: hidden, as the control draws nothing.
         if (auto* form = dynamic_cast<QWidget*>(&window.View())) {
           (new QtInternetFileSite(component, form))->hide();
         }
         return component;
       }},
      &ftp_events};
};

Program::Program(int& argc, char** argv) : parts_(std::make_unique<Parts>(argc, argv)) {}

Program::~Program() = default;

int Program::RunLauncher(std::vector<std::string> arguments) {
  Parts& p = *parts_;
  StartSequence sequence({p.state, p.main_module, p.progress, p.boxes, p.pump, p.launcher,
                          p.lazy_host, p.application},
                         {ReadQuietly(p.settings, "Support", "EMail"),
                          ReadQuietly(p.settings, "Support", "Telephone"), std::move(arguments)});
  bool leftovers_cleaned = false;
  p.progress.SetActivationHandler([&p, &sequence, &leftovers_cleaned] {
    // What an interrupted installation left behind goes before the check,
    // so that the check sees its package as stale again. Only on the first
    // activation: the client's leftover is named after client_exe_path, which
    // Main has set by now, and a later activation may fall inside a running
    // installation.
    if (!leftovers_cleaned) {
      leftovers_cleaned = true;
      try {
        p.main_module.CleanLeftovers();
      } catch (const RunTimeError&) {
        // Unreadable update settings: the start sequence meets them and reports them.
      }
    }
    // Qt cannot carry exceptions through its event loop: what escapes the
    // sequence's own error handler ends the program here, with a message.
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

int Program::RunConnectionWindow() {
  Parts& p = *parts_;
  p.state.client_exe_path =
      ClientProgramIn(p.settings.GetAppSetting("General", "AppPath", kDefaultAppPath));
  p.host.Window().OpenForSignOn();
  QApplication::exec();
  p.application.EndProcess(kExitClientNotStarted);
}

void EndWithUnexpectedError(const std::string& what, int number) {
  QtMessageBoxes boxes;
  const std::string title = number != 0 ? "Error: " + std::to_string(number) : std::string();
  boxes.Show("KORVANDEL BootStrap stopped unexpectedly: " + what, MessageButtons::kOk,
             MessageIcon::kCritical, title);
  QtApplication().EndProcess(kExitClientNotStarted);
}

}  // namespace kv
