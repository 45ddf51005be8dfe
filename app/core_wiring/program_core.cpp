#include "app/core_wiring/program_core.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "common/run_time_error.h"
#include "connection/internet_file_hookup.h"
#include "httpfile/internet_file.h"
#include "launcher/packages.h"
#include "launcher/start_sequence.h"
#include "platform/application.h"
#include "platform/ui/progress_window.h"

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

ProgramCore::ProgramCore(ProgramBackends backends, ConnectionWindowMakers makers)
    : backends_(backends),
      settings_(backends.registry),
      get_app_setting_(
          [this](const std::string& section, const std::string& key, const std::string& fallback) {
            return settings_.GetAppSetting(section, key, fallback);
          }),
      time_convert_(backends.zone),
      ftp_events_(backends.progress, backends.boxes, backends.pump, state_, lazy_host_),
      update_check_(get_app_setting_, lazy_host_, time_convert_, backends.files, state_),
      main_module_({state_, backends.windows, backends.connection, backends.pump, update_check_,
                    backends.progress, backends.boxes, lazy_host_, backends.files,
                    backends.credentials, backends.crypto, settings_, backends.installation_lock,
                    backends.update_service}),
      host_({main_module_, backends.application, backends.boxes, backends.pump, backends.launcher,
             backends.app_settings},
            {std::move(makers.view), std::move(makers.dialer), std::move(makers.ftp),
             std::move(makers.zlib),
             [this, internet = std::move(makers.internet),
              placed = std::move(makers.placed)](frmMain& window) {
               Internet& library = internet();
               std::shared_ptr<InternetFile> component = PlaceInternetFile(
                   std::make_unique<InternetFile>(library, backends_.files, backends_.pump),
                   window);
               if (placed) placed(component, window);
               return component;
             }},
            &ftp_events_) {
  lazy_host_.Attach(host_);
}

void ProgramCore::RunLauncher(std::vector<std::string> arguments,
                              const ActivationHookup& hook_activation,
                              const CancelHookup& hook_cancel,
                              UnexpectedErrorEnd end_unexpectedly) {
  // The running transfer sees the request at its next notification.
  hook_cancel([this] { state_.cancel_transfer = true; });
  StartSequence sequence({state_, main_module_, backends_.progress, backends_.boxes, backends_.pump,
                          backends_.launcher, lazy_host_, backends_.application},
                         {ReadQuietly(settings_, "Support", "EMail"),
                          ReadQuietly(settings_, "Support", "Telephone"), std::move(arguments)});
  bool leftovers_cleaned = false;
  hook_activation([this, &sequence, &leftovers_cleaned, end_unexpectedly] {
    // What an interrupted installation left behind goes before the check,
    // so that the check sees its package as stale again. Only on the first
    // activation: the client's leftover is named after client_exe_path, which
    // Main has set by now, and a later activation may fall inside a running
    // installation.
    if (!leftovers_cleaned) {
      leftovers_cleaned = true;
      try {
        main_module_.CleanLeftovers();
      } catch (const RunTimeError&) {
        // Unreadable update settings: the start sequence meets them in its trap.
      }
    }
    // Neither Qt's event loop nor a window procedure may carry an exception:
    // what escapes the sequence's own trap ends the program here, with a
    // message.
    try {
      sequence.OnActivate();
    } catch (const RunTimeError& error) {
      end_unexpectedly(error.Description(), error.Number());
    } catch (const std::exception& error) {
      end_unexpectedly(error.what(), 0);
    }
  });
  Main(get_app_setting_, state_, backends_.progress);
  backends_.application.EndProcess(kExitClientNotStarted);
  std::abort();  // not reached: the compiler cannot see through the interface that it ends
}

void ProgramCore::RunConnectionWindow(const std::function<void()>& run_until_closed) {
  state_.client_exe_path =
      ClientProgramIn(settings_.GetAppSetting("General", "AppPath", kDefaultAppPath));
  host_.Window().OpenForSignOn();
  run_until_closed();
  backends_.application.EndProcess(kExitClientNotStarted);
  std::abort();  // not reached: the compiler cannot see through the interface that it ends
}

}  // namespace kv
