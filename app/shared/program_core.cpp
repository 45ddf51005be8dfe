#include "app/shared/program_core.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "app/shared/settings_log.h"
#include "app/version_texts.h"
#include "common/run_time_error.h"
#include "connection/internet_file_hookup.h"
#include "httpfile/internet_file.h"
#include "launcher/packages.h"
#include "launcher/start_sequence.h"
#include "platform/application.h"
#include "platform/run_log.h"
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
      boxes_(backends.boxes, backends.log),
      launcher_(backends.launcher, backends.log),
      settings_(backends.registry),
      get_app_setting_(AppSettingReaderOver(settings_)),
      time_convert_(backends.zone),
      ftp_events_(backends.progress, boxes_, backends.pump, state_, lazy_host_),
      update_check_(get_app_setting_, lazy_host_, time_convert_, backends.files, state_,
                    backends.log, backends.update_service),
      patcher_(makers.patcher ? std::optional<OnDemandPatcher>(std::move(makers.patcher))
                              : std::nullopt),
      main_module_({state_, backends.windows, backends.connection, backends.pump, update_check_,
                    backends.progress, boxes_, lazy_host_, backends.files,
                    backends.credentials, backends.crypto, settings_, backends.installation_lock,
                    backends.log, backends.update_service, patcher_ ? &*patcher_ : nullptr}),
      host_({main_module_, backends.application, boxes_, backends.pump, launcher_,
             backends.app_settings},
            {std::move(makers.view), std::move(makers.dialer),
             [this, make_ftp = std::move(makers.ftp)] {
               return make_ftp(FtpClientOptionsOf(ReadUpdateSettings(settings_)));
             },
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
  LogStart("starts the client");
  // The running transfer sees the request at its next notification.
  hook_cancel([this] { state_.cancel_transfer = true; });
  StartSequence sequence({state_, main_module_, backends_.progress, boxes_, backends_.pump,
                          launcher_, lazy_host_, backends_.application, backends_.log},
                         {ReadQuietly(settings_, "Support", "EMail"),
                          ReadQuietly(settings_, "Support", "Telephone"), std::move(arguments),
                          &backends_.files});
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
  std::abort();  // not reached: EndProcess is [[noreturn]]; stops a backend that returns anyway
}

void ProgramCore::RunConnectionWindow(const std::function<void()>& run_until_closed) {
  LogStart("opens the sign-on window");
  state_.client_exe_path =
      ClientProgramIn(settings_.GetAppSetting("General", "AppPath", kDefaultAppPath));
  host_.Window().OpenForSignOn();
  run_until_closed();
  backends_.application.EndProcess(kExitClientNotStarted);
  std::abort();  // not reached: EndProcess is [[noreturn]]; stops a backend that returns anyway
}

void ProgramCore::LogStart(const std::string& what_it_does) {
  backends_.log.Write(std::string(KV_INTERNAL_NAME " " KV_VERSION " ") + what_it_does);
  backends_.log.Write("settings are read from " + backends_.settings_places);
  LogSettingsInForce(settings_, backends_.log);
}

}  // namespace kv
