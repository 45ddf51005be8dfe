#include "app/linux/program.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <functional>
#include <optional>
#include <thread>

#include "app/shared/logged_message_boxes.h"
#include "app/shared/program_core.h"
#include "app/pictures/screen_pictures.h"
#include "app/shared/unexpected_error.h"
#include "app/linux/ftp_options.h"
#include "httpfile/internet_file.h"
#include "platform/linux_memory/heap_warm_up.h"
#include "platform/netrc/netrc_credentials.h"
#include "platform/netstate/linux_internet_connection.h"
#include "platform/networkmanager/nm_dialer.h"
#include "platform/networkmanager/nm_online.h"
#include "platform/nodialer/no_service_dialer.h"
#include "platform/posix_fs/drive_path_map.h"
#include "platform/posix_fs/posix_file_system.h"
#include "platform/posix_fs/posix_installation_lock.h"
#include "platform/posix_fs/posix_run_log.h"
#include "platform/posix_process/posix_process_launcher.h"
#include "platform/posix_time/posix_time_zone.h"
#include "platform/qt/qt_application.h"
#include "app/linux/qt_internet_file_site.h"
#include "app/linux/on_demand_crypto.h"
#include "app/linux/session_bus_stand_in.h"
#include "app/linux/update_module_loader.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/qt/qt_message_pump.h"
#include "platform/qt/qt_progress_window.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_app_settings.h"
#include "platform/qt_connection/qt_connection_form.h"
#include "platform/regfile/user_and_machine_registry.h"
#include "platform/x11/x11_window_system.h"

namespace kv {
namespace {

// The window search over Qt's connection to the X display. When Qt shows
// its windows elsewhere (a Wayland session), the client's windows are still
// found over a connection of the search's own to the display the
// environment names.
X11WindowSystem WindowSearch() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 != nullptr && x11->display() != nullptr) return X11WindowSystem(x11->display());
  return X11WindowSystem();
}

// What the start allocates before the client is started, measured with a
// little to spare: Qt's start and the window on the main thread, the font
// configuration on the second one.
constexpr std::size_t kStartHeapBytes = 1024 * 1024;
constexpr std::size_t kFontConfigurationHeapBytes = 512 * 1024;

void LoadFontConfigurationOnAReadyHeap() {
  const HeapWarmUp heap(kFontConfigurationHeapBytes);
  LoadFontConfiguration();
}

}  // namespace

// The start's first steps, in the order they run, written out rather than
// left to member declaration order, so moving a member cannot move a step.
class StartUp {
 public:
  StartUp(int& argc, char** argv) {
    // The start's many small allocations then find their memory mapped,
    // not a page fault each.
    heap_ready_.emplace(kStartHeapBytes);
    // Before Qt, which may look for the session bus from its start.
    no_bus_started_.emplace();
    // The font configuration needs no Qt: it loads beside Qt's start
    // (loading its display plugin, connecting to the display).
    beside_qt_start_ = std::jthread(LoadFontConfigurationOnAReadyHeap);
    // Last, as it is the longest: everything above runs beside it or before.
    qt_.emplace(argc, argv);
  }

  // Undone in the reverse order.
  ~StartUp() {
    qt_.reset();
    if (beside_qt_start_.joinable()) beside_qt_start_.join();
    no_bus_started_.reset();
    heap_ready_.reset();
  }

  StartUp(const StartUp&) = delete;
  StartUp& operator=(const StartUp&) = delete;

  // The window is the first to read fonts: its background is handed out
  // only once the font configuration has loaded.
  QImage WindowBackgroundOnceFontsLoaded() {
    if (beside_qt_start_.joinable()) beside_qt_start_.join();
    return ImageOf(kProgressBackgroundPicture);
  }

  // Once nothing more is made that might ask for the bus.
  void ReleaseSessionBus() { no_bus_started_->Release(); }

 private:
  std::optional<HeapWarmUp> heap_ready_;
  std::optional<SessionBusStandIn> no_bus_started_;
  std::jthread beside_qt_start_;
  std::optional<QApplication> qt_;
};

struct Program::Parts {
  Parts(int& argc, char** argv) : start(argc, argv) {
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QApplication::setWindowIcon(icon);
    // Qt's accessibility bridge looks for its bus once, when first asked;
    // asked now, before anything is started with this environment.
    QAccessible::isActive();
    start.ReleaseSessionBus();
  }

  std::unique_ptr<Dialer> MakeDialer() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected() && NetworkManagerDialer::ServiceRuns(bus)) {
      return std::make_unique<NetworkManagerDialer>(bus);
    }
    return std::make_unique<NoServiceDialer>();
  }

  StartUp start;
  // The window search asks over Qt's own display connection: one of its
  // own would cost the display server and the start a second connection.
  X11WindowSystem windows{WindowSearch()};
  const QIcon icon{QPixmap::fromImage(ImageOf(kProgramIconPicture))};
  PosixRunLog log;
  UserAndMachineRegistry registry;
  PosixFileSystem files;
  PosixTimeZone zone;
  // HTTP, FTP, unpacking and the crypto library: loaded with the first
  // update check, so a start with updating off never loads them.
  UpdateModule update_module;
  QtMessagePump pump;
  QtMessageBoxes boxes;
  QtApplication application;
  PosixProcessLauncher launcher{[](const std::string& path) { return MapDrivePath(path); }};
  LinuxInternetConnection connection{
      [] { return NetworkManagerReportsOnline(QDBusConnection::systemBus()); }};
  NetrcCredentials credentials;
  QtAppSettings app_settings;
  QtProgressWindow progress{start.WindowBackgroundOnceFontsLoaded(), icon};
  PosixInstallationLock installation_lock;
  OnDemandCrypto crypto{[this]() -> Crypto& { return update_module.Backends().CryptoLibrary(); }};

  ProgramCore core{
      {registry, files, zone, windows, pump, boxes, application, launcher, connection,
       app_settings, credentials, crypto, progress, installation_lock, log,
       "the user's file " + registry.UserFilePath() + ", then the machine's file " +
           (registry.MachineFilePath().empty() ? std::string("(none)")
                                               : registry.MachineFilePath())},
      {[] { return std::make_unique<QtConnectionForm>(); }, [this] { return MakeDialer(); },
       [this](const FtpClientOptions& options) {
         return update_module.Backends().MakeFtp(files, FtpOptionsFor(options, files));
       },
       [this] { return update_module.Backends().MakeZlib(files); },
       [this]() -> Internet& { return update_module.Backends().InternetLibrary(); },
       [](const std::shared_ptr<InternetFile>& component, frmMain& window) {
         // Its place on the form: hidden, as the control draws nothing.
         if (auto* form = dynamic_cast<QWidget*>(&window.View())) {
           (new QtInternetFileSite(component, form))->hide();
         }
       },
       [this] { return update_module.Backends().MakePatcher(files); }}};
};

Program::Program(int& argc, char** argv) : parts_(std::make_unique<Parts>(argc, argv)) {}

Program::~Program() = default;

int Program::RunLauncher(std::vector<std::string> arguments) {
  Parts& p = *parts_;
  p.core.RunLauncher(
      std::move(arguments),
      [&p](std::function<void()> handler) { p.progress.SetActivationHandler(std::move(handler)); },
      [&p](std::function<void()> handler) { p.progress.SetCancelHandler(std::move(handler)); },
      &EndWithUnexpectedError);
}

int Program::RunConnectionWindow() {
  parts_->core.RunConnectionWindow([] { QApplication::exec(); });
}

void EndWithUnexpectedError(const std::string& what, int number) {
  QtMessageBoxes boxes;
  // The box is logged like any other: it is often the run's last word.
  PosixRunLog log;
  LoggedMessageBoxes logged_boxes(boxes, log);
  QtApplication application;
  ReportUnexpectedErrorAndEnd(logged_boxes, application, what, number);
}

}  // namespace kv
