// KORVANDEL-connect: opens the connection window visibly, so a user can
// dial, sign on and start the client from it. The start-up program never
// shows that window; this program is its second road.

#include <QApplication>
#include <QDBusConnection>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/common_registry.h"
#include "common/time_convert.h"
#include "connection/connection_host.h"
#include "connection/internet_file_hookup.h"
#include "httpfile/internet_file.h"
#include "launcher/ftp_notifications.h"
#include "launcher/install_updates.h"
#include "launcher/kvau_main.h"
#include "launcher/main_module_impl.h"
#include "launcher/progress_view.h"
#include "launcher/running_instances.h"
#include "launcher/update_check.h"
#include "launcher/update_settings.h"
#include "platform/curl/curl_internet.h"
#include "platform/curl_ftp/curl_ftp_component.h"
#include "platform/netrc/netrc_credentials.h"
#include "platform/netstate/linux_internet_connection.h"
#include "platform/networkmanager/nm_dialer.h"
#include "platform/networkmanager/nm_online.h"
#include "platform/nodialer/no_service_dialer.h"
#include "platform/openssl/openssl_package_verifier.h"
#include "platform/posix_fs/drive_path_map.h"
#include "platform/posix_fs/posix_file_system.h"
#include "platform/posix_process/posix_process_launcher.h"
#include "platform/posix_time/posix_time_zone.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/qt/qt_message_pump.h"
#include "platform/qt_connection/qt_app_settings.h"
#include "platform/qt_connection/qt_connection_form.h"
#include "platform/regfile/reg_file_registry.h"
#include "platform/x11/x11_window_system.h"
#include "platform/zlib/zlib_file_component.h"

namespace kv {
namespace {

// No progress window is open on this road; the installer's reports go to a
// window that is never shown, as on the original form.
class UnshownProgress : public ProgressView {
 public:
  void SetStatusText(const std::string&) override {}
  void SetCounterText(const std::string&) override {}
  void SetTransferText(const std::string&) override {}
  void SetTransferStripVisible(bool) override {}
  void SetBarValue(std::int32_t) override {}
  void SetBarVisible(bool) override {}
};

// The window is made after the parts that reach it; they hold this
// stand-in, which passes every access on.
class HostHandle : public ComponentHost {
 public:
  void Attach(ConnectionHost& host) { host_ = &host; }
  bool IsLoaded() const override { return host_->IsLoaded(); }
  InternetFile& ctlIFile() override { return host_->ctlIFile(); }
  FtpComponent& FtpClient() override { return host_->FtpClient(); }
  ZlibComponent& Compressor() override { return host_->Compressor(); }
  [[noreturn]] void Unload(int exit_status) override {
    host_->Unload(exit_status);
    std::abort();  // Unload does not return
  }

 private:
  ConnectionHost* host_ = nullptr;
};

// The host part of the package addresses: the server's name, with its port
// when that is not the standard one.
std::string UpdateHost(const UpdateSettings& settings) {
  if (settings.ServerHost.empty() || settings.HttpPort == 80) return settings.ServerHost;
  return settings.ServerHost + ":" + std::to_string(settings.HttpPort);
}

int Run(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("KORVANDEL");

  QtApplication application;
  QtMessageBoxes boxes;
  QtMessagePump pump;
  RegFileRegistry registry_file;
  CommonRegistry registry(registry_file);
  const AppSettingReader get_app_setting =
      [&registry](const std::string& section, const std::string& key, const std::string& def) {
        return registry.GetAppSetting(section, key, def);
      };

  SharedState state;
  state.ClientExePath = get_app_setting("General", "AppPath", kDefaultAppPath) + "\\kv32.exe";

  PosixFileSystem files;
  PosixTimeZone zone;
  TimeConvert time_convert(zone);
  const UpdateSettings update_settings = ReadUpdateSettings(registry);
  OpensslPackageVerifier verifier(files, update_settings.PublisherKey);
  NetrcCredentials credentials;
  X11WindowSystem windows;
  const QDBusConnection system_bus = QDBusConnection::systemBus();
  LinuxInternetConnection internet_connection(
      [&system_bus] { return NetworkManagerReportsOnline(system_bus); });
  CurlInternet internet;
  PosixProcessLauncher launcher(MapDrivePath);
  QtAppSettings app_settings;
  UnshownProgress progress;

  HostHandle host;
  UpdateCheck update_check(get_app_setting, host, time_convert, files);
  UpdateInstaller installer(
      UpdateInstaller::Parts{state, progress, boxes, pump, host, files, verifier, credentials,
                             [&windows](const std::string& pattern) {
                               return CloseRunningInstances(windows, pattern);
                             }},
      update_settings);
  MainModuleImpl main_module(MainModuleImpl::Parts{
      state, windows, internet_connection, pump, update_check,
      [&installer] { installer.InstallUpdates(); }, [] {}, UpdateHost(update_settings)});
  FtpNotifications ftp_events(progress, boxes, pump, state, host);

  FrmMainFactories factories;
  factories.view = [] { return std::make_unique<QtConnectionForm>(); };
  factories.dialer = [&system_bus]() -> std::unique_ptr<Dialer> {
    // Without the network service the window still opens, with no entries.
    if (NetworkManagerDialer::ServiceRuns(system_bus)) {
      return std::make_unique<NetworkManagerDialer>(system_bus);
    }
    return std::make_unique<NoServiceDialer>();
  };
  factories.ftp = [&files, &update_settings] {
    CurlFtpOptions options;
    options.require_tls = update_settings.FtpRequireTls;
    return std::make_unique<CurlFtpComponent>(files, options);
  };
  factories.zlib = [&files] { return std::make_unique<ZlibFileComponent>(files); };
  factories.internet_file = [&internet, &files, &pump](frmMain& window) {
    return PlaceInternetFile(std::make_unique<InternetFile>(internet, files, pump), window);
  };

  ConnectionHost connection_window(
      FrmMainServices{main_module, application, boxes, pump, launcher, app_settings},
      std::move(factories), &ftp_events);
  host.Attach(connection_window);

  connection_window.Window().View().Show();
  QApplication::exec();
  // Every way out of the window ends the process; this is not reached.
  return kExitClientNotStarted;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) { return kv::Run(argc, argv); }
