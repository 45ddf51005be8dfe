/*
 * Wires the Win32 backends into one ProgramCore and runs it in one of two modes. WindowsProgram
 * owns a Parts object whose members are built in declaration order, so every backend exists before
 * core, which takes references to them and factories for the connection view, dialer, FTP, zlib,
 * internet and patcher. RunLauncher gives the core the progress window's activation and cancel
 * hooks, while RunConnectionWindow runs the sign-on form's message loop. EndWithUnexpectedError
 * builds its own boxes, log and application and does not use Parts.
 */
#include "app/windows/windows_program.h"

#include <functional>

#include "app/shared/logged_message_boxes.h"
#include "app/shared/program_core.h"
#include "app/shared/unexpected_error.h"
#include "app/windows/network_parts.h"
#include "platform/win32_connection/win32_connection_form.h"
#include "platform/win32_fs/win32_file_system.h"
#include "platform/win32_fs/win32_installation_lock.h"
#include "platform/win32_fs/win32_run_log.h"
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
#include "platform/win32_service/win32_update_service_connector.h"
#include "platform/win32_ui/win32_progress_window.h"
#include "platform/win32_windows/win32_window_system.h"

namespace kv {

struct WindowsProgram::Parts {
  explicit Parts(ConnectionWindowView view) : view_kind(view) {}

  // The hidden view is returned without being recorded, so form stays null. For the sign-on form,
  // the raw pointer is kept before ownership passes to the caller, so RunConnectionWindow can
  // reach its message loop later.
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

  Win32RunLog log;
  Win32Registry registry;
  Win32FileSystem files;
  Win32TimeZone zone;
  // Declared after files, which it is given. Moving it above files would pass MakeNetworkParts an
  // object not yet constructed.
  NetworkParts network = MakeNetworkParts(files);
  Win32WindowSystem windows;
  Win32MessagePump pump;
  Win32MessageBoxes boxes;
  Win32Application application;
  Win32ProcessLauncher launcher;
  Win32InternetConnection connection;
  Win32AppSettings app_settings;
  Win32ProgressWindow progress{L"PROGRESS_BACKGROUND", L"KORVANDEL_ICON"};
  Win32InstallationLock installation_lock;
  Win32UpdateServiceConnector update_service;

  // Declared last so that every reference it holds points at a member already built; being last,
  // it is also destroyed first. The factory lambdas capture this and forward to network only when
  // called, so FTP, zlib and patcher objects are made only when the core asks for them.
  ProgramCore core{
      {registry, files, zone, windows, pump, boxes, application, launcher, connection,
       app_settings, *network.credentials, *network.crypto, progress, installation_lock, log,
       "HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL, then "
       "HKEY_LOCAL_MACHINE\\Software\\QVD\\KORVANDEL (64-bit view)", &update_service},
      {[this] { return MakeView(); },
       [] { return std::make_unique<SystemRasDialer>(); },
       [this](const FtpClientOptions& options) { return network.ftp(options); },
       [this] { return network.zlib(); },
       [this]() -> Internet& { return *network.internet; },
       {},
       [this] { return network.patcher(); }}};
};

WindowsProgram::WindowsProgram(ConnectionWindowView view)
    : parts_(std::make_unique<Parts>(view)) {}

WindowsProgram::~WindowsProgram() = default;

void WindowsProgram::RunLauncher(const std::string& argument_text) {
  Parts& p = *parts_;
  // A Windows program gets one argument text; it reaches the client as is.
  p.core.RunLauncher(
      {argument_text},
      [&p](std::function<void()> handler) { p.progress.SetActivationHandler(std::move(handler)); },
      [&p](std::function<void()> handler) { p.progress.SetCancelHandler(std::move(handler)); },
      &EndWithUnexpectedError);
}

void WindowsProgram::RunConnectionWindow() {
  Parts& p = *parts_;
  // The loop runs only if MakeView built a form. With the hidden view, form is null and the
  // callback returns at once.
  p.core.RunConnectionWindow([&p] {
    if (p.form != nullptr) p.form->RunMessageLoop();
  });
}

void EndWithUnexpectedError(const std::string& what, int number) {
  // Uses fresh objects rather than a WindowsProgram's Parts, so it can be called where no program
  // object exists.
  Win32MessageBoxes boxes;
  // The box is logged like any other: it is often the run's last word.
  Win32RunLog log;
  LoggedMessageBoxes logged_boxes(boxes, log);
  Win32Application application;
  ReportUnexpectedErrorAndEnd(logged_boxes, application, what, number);
}

}  // namespace kv
