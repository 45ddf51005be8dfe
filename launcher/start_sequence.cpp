#include "launcher/start_sequence.h"

#include "common/run_time_error.h"
#include "launcher/component_host.h"
#include "launcher/main_module.h"
#include "launcher/packages.h"
#include "launcher/path_in_message.h"
#include "platform/ui/progress_window.h"
#include "launcher/running_instances.h"
#include "launcher/update_log.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/process_launcher.h"

namespace kv {
namespace {

constexpr char kCr = '\r';

std::string UpdateQuestion() {
  return std::string("KORVANDEL Updates are available.") + kCr + kCr +
         "Do you want to update your KORVANDEL software?";
}

}  // namespace

StartSequence::StartSequence(StartSequenceParts parts, StartSequenceSettings settings)
    : parts_(parts), settings_(std::move(settings)) {}

void StartSequence::OnActivate() {
  if (activated_) return;
  activated_ = true;
  End(Run());
}

bool StartSequence::Run() {
  SharedState& state = parts_.state;
  try {
    bool installed = false;
    // With updating switched off no update check can run: the start does
    // not pay for asking whether the machine is online, nor read the
    // update settings it would not use, nor waits for another launcher.
    const bool updating = !parts_.main.IsUpdatingSwitchedOff();
    // Before the running clients are closed: a launcher that waited for
    // another one must not close the client that one has just started.
    if (updating && WaitedForAnotherLauncher()) {
      // A double start: the other launcher has checked, updated and
      // started the client; a second one would only close it again.
      parts_.log.Write(WaitedForLockLine());
      return true;
    }
    if (parts_.main.CloseRunningInstances(kClientTitlePattern)) {
      parts_.pump.PumpMessages();
      if (updating && parts_.main.IsOnline()) {
        const std::string host = parts_.main.UpdateHostName();
        state.need_main_update =
            parts_.main.IsUpdateAvailable(kClientPackage.local_file, host + kClientPackage.web_path);
        state.need_shell_update =
            parts_.main.IsUpdateAvailable(kShellPackage.local_file, host + kShellPackage.web_path);
        if (state.need_main_update || state.need_shell_update) {
          const MessageResult answer =
              parts_.boxes.Show(UpdateQuestion(), MessageButtons::kYesNo, MessageIcon::kInformation,
                                "KORVANDEL\u2122 - Version Check");
          if (answer == MessageResult::kYes) {
            parts_.progress.SetStatusText(kUpdatingText);
            parts_.progress.SetBarVisible(true);
            parts_.progress.SetTransferStripVisible(true);
            parts_.pump.PumpMessages();
            parts_.main.InstallUpdates();
            installed = true;
          }
        }
      }
    }
    parts_.launcher.Start(state.client_exe_path, settings_.arguments);
    if (installed) {
      for (int i = 0; i < kPostLaunchPumps; ++i) parts_.pump.PumpMessages();
    }
    return true;
  } catch (const RunTimeError& error) {
    if (error.Number() == kErrFileNotFound) {
      parts_.boxes.Show("Unable to locate KORVANDEL software at: " +
                            PathInMessage(settings_.files, state.client_exe_path) + kCr + kCr +
                            "Program will now end.",
                        MessageButtons::kOk, MessageIcon::kExclamation, "");
    } else {
      parts_.boxes.Show(
          "Unable to start KORVANDEL software. Please contact KORVANDEL Support at: " +
              settings_.support_email + " or " + settings_.support_telephone +
              ". Process will now end.",
          MessageButtons::kOk, MessageIcon::kExclamation,
          "Error: " + std::to_string(error.Number()));
    }
    return false;
  }
}

bool StartSequence::WaitedForAnotherLauncher() {
  bool waited = false;
  while (parts_.main.TakeInstallationLock(kLockWaitStepMs) == InstallationLock::Result::kBusy) {
    waited = true;
    // Short waits with the window kept alive in between; the user's
    // cancel ends the wait like the other launcher's end does.
    parts_.pump.PumpMessages();
    if (parts_.state.cancel_transfer) break;
  }
  return waited;
}

void StartSequence::End(bool client_started) {
  const int status = client_started ? kExitClientStarted : kExitClientNotStarted;
  if (parts_.connection_window.IsLoaded()) parts_.connection_window.Unload(status);
  parts_.progress.Close();
  parts_.application.EndProcess(status);
}

}  // namespace kv
