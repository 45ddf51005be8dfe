/*
 * Checks StartSequence, the launcher's run on its first activation, through fakes that record
 * every call. The sequence asks whether updating is switched off, takes the installation lock,
 * closes running client instances and asks whether it is online. It then checks the main and shell
 * packages against the update host, asks the user, installs, starts the client with its arguments
 * and ends the process, which reaches the tests as a ProcessEnded exception. A run-time error on
 * the way is shown in an exclamation box and ends with kExitClientNotStarted, and a busy lock
 * makes the launcher wait and then end quietly. MainTest checks Main, which builds the client path
 * from the AppPath setting.
 */
#include "launcher/start_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_application.h"
#include "fakes/fake_component_host.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_process_launcher.h"
#include "fakes/fake_progress_window.h"
#include "fakes/fake_run_log.h"
#include "launcher/kvau_main.h"

namespace kv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kClientPath = "C:\\Program Files\\KORVANDEL\\kv32.exe";
const std::string kMainPackage = "c:\\program files\\korvandel\\kv32.upd";
const std::string kShellPackage = "c:\\program files\\korvandel\\_shell.upd";

class StartSequenceTest : public ::testing::Test {
 protected:
  // Every test starts online with a known client path and update host, and changes these before
  // calling Activate.
  StartSequenceTest() {
    state.client_exe_path = kClientPath;
    main_module.online = true;
    main_module.update_host = "updates.example.test";
  }

  // Runs the first activation; returns the exit status the process ended with.
  int Activate() {
    // A fresh sequence over the fixture's fakes; the second group gives the support contact shown
    // in the support prompt and the arguments passed to the client.
    StartSequence sequence(
        {state, main_module, progress, boxes, pump, launcher, connection_window, application,
         log},
        {"support@example.test", "+1 555 0100", arguments});
    try {
      sequence.OnActivate();
    } catch (const ProcessEnded& end) {
      // A second activation (for example when a box closes) must not run again.
      return end.exit_status;
    }
    // Reaching here means OnActivate returned normally, which every path of the sequence is
    // expected never to do.
    ADD_FAILURE() << "the sequence returned without ending the process";
    return -1;
  }

  SharedState state;
  FakeMainModule main_module;
  FakeProgressWindow progress;
  FakeMessageBoxes boxes;
  FakeMessagePump pump;
  FakeProcessLauncher launcher;
  FakeComponentHost connection_window;
  FakeApplication application;
  FakeRunLog log;
  // The quotes and the double space must reach the client exactly as given, which the launch
  // checks compare.
  std::vector<std::string> arguments{"/fleet", "a \"quoted\"  value"};
};

TEST_F(StartSequenceTest, OfflineStartsTheClientWithItsArgumentsAndNoWait) {
  main_module.online = false;
  // Offline: neither package is checked, no box appears and the client starts at once.
  EXPECT_EQ(Activate(), kExitClientStarted);
  EXPECT_THAT(main_module.calls,
              ElementsAre("updating off?", "lock 100", "close KORVANDEL\u2122 *", "online"));
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0].program, kClientPath);
  EXPECT_EQ(launcher.started[0].arguments, arguments);
  EXPECT_THAT(boxes.shown, IsEmpty());
  EXPECT_EQ(pump.count, 1);  // after closing the running instances only
  EXPECT_TRUE(progress.closed);
  EXPECT_EQ(application.ended_with, kExitClientStarted);
}

// Stale packages and a broken Update section: with updating switched off
// neither is looked at, and the client starts at once.
TEST_F(StartSequenceTest, UpdatingSwitchedOffStartsTheClientWithoutAskingWhetherOnline) {
  main_module.updating_switched_off = true;
  main_module.stale[kMainPackage] = true;
  main_module.stale[kShellPackage] = true;
  main_module.host_error = kErrTypeMismatch;
  EXPECT_EQ(Activate(), kExitClientStarted);
  // The lock and the online question are skipped; only closing running instances comes before the
  // start.
  EXPECT_THAT(main_module.calls, ElementsAre("updating off?", "close KORVANDEL\u2122 *"));
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0].program, kClientPath);
  EXPECT_EQ(launcher.started[0].arguments, arguments);
  EXPECT_THAT(boxes.shown, IsEmpty());
  EXPECT_EQ(pump.count, 1);  // no wait after the start
  EXPECT_FALSE(state.need_main_update);
  EXPECT_FALSE(state.need_shell_update);
  EXPECT_EQ(application.ended_with, kExitClientStarted);
}

TEST_F(StartSequenceTest, InstancesThatCannotBeClosedSkipTheUpdateCheck) {
  // When running instances cannot be closed, the sequence stops right after the close and still
  // starts the client.
  main_module.instances_closed = false;
  EXPECT_EQ(Activate(), kExitClientStarted);
  EXPECT_THAT(main_module.calls,
              ElementsAre("updating off?", "lock 100", "close KORVANDEL\u2122 *"));
  EXPECT_EQ(launcher.started.size(), 1u);
}

TEST_F(StartSequenceTest, BothPackagesCurrentAsksNothing) {
  EXPECT_EQ(Activate(), kExitClientStarted);
  // Each package URL is the host, then /upd/, then the package's file name, and each check pairs
  // it with the lowercase local package path.
  EXPECT_THAT(main_module.calls,
              ElementsAre("updating off?", "lock 100", "close KORVANDEL\u2122 *", "online",
                          "check " + kMainPackage + " updates.example.test/upd/kv32.upd",
                          "check " + kShellPackage + " updates.example.test/upd/_shell.upd"));
  EXPECT_THAT(boxes.shown, IsEmpty());
  EXPECT_FALSE(state.need_main_update);
  EXPECT_FALSE(state.need_shell_update);
  EXPECT_EQ(launcher.started.size(), 1u);
}

TEST_F(StartSequenceTest, AnsweringNoStartsTheClientWithoutInstalling) {
  main_module.stale[kShellPackage] = true;
  // Only the shell package is stale and a single question is asked; answering No leaves
  // need_shell_update set but installs nothing.
  boxes.answers.push_back(MessageResult::kNo);
  EXPECT_EQ(Activate(), kExitClientStarted);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].prompt,
            "KORVANDEL Updates are available.\r\rDo you want to update your KORVANDEL software?");
  EXPECT_EQ(boxes.shown[0].title, "KORVANDEL\u2122 - Version Check");
  EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::kInformation);
  EXPECT_TRUE(state.need_shell_update);
  EXPECT_EQ(main_module.calls.back(),
            "check " + kShellPackage + " updates.example.test/upd/_shell.upd");
  EXPECT_EQ(pump.count, 1);
  EXPECT_EQ(launcher.started.size(), 1u);
}

TEST_F(StartSequenceTest, AnsweringYesInstallsThenStartsAndWaitsFiveThousandPumps) {
  main_module.stale[kMainPackage] = true;
  connection_window.loaded = true;  // the update check loaded it
  EXPECT_EQ(Activate(), kExitClientStarted);
  EXPECT_EQ(main_module.calls.back(), "install");
  EXPECT_THAT(progress.log, ElementsAre("status: " + std::string(kUpdatingText), "bar visible: 1",
                                        "strip visible: 1"));
  // One more pump than without an install, then kPostLaunchPumps of waiting after the client
  // starts.
  EXPECT_EQ(pump.count, 1 + 1 + kPostLaunchPumps);
  // Closing the connection window is what ends the process.
  EXPECT_EQ(connection_window.unloaded_with, kExitClientStarted);
  // The application's own end is never reached, because unloading the connection window ended the
  // run first.
  EXPECT_FALSE(application.ended_with.has_value());
}

TEST_F(StartSequenceTest, ClientIsStartedAndAwaitedAfterAnInstallationThatReportedItsOwnFailure) {
  // The installer shows its own message and returns normally.
  main_module.stale[kMainPackage] = true;
  // Runs inside the install step: it shows the installer's own failure box and requires that the
  // client has not been started yet.
  main_module.on_install = [this] {
    boxes.Show("Unable to update software.", MessageButtons::kOk, MessageIcon::kInformation, "");
    EXPECT_TRUE(launcher.started.empty()) << "the client starts after the installation";
  };
  EXPECT_EQ(Activate(), kExitClientStarted);
  ASSERT_EQ(boxes.shown.size(), 2u);
  // Box 0 is the update question; box 1 is the installer's message.
  EXPECT_EQ(boxes.shown[1].prompt, "Unable to update software.");
  EXPECT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(pump.count, 1 + 1 + kPostLaunchPumps);
}

// One trap case per failing step: an error number for the check, the install, the launch or the
// update host, with the prompt and title the last box must show.
struct TrapCase {
  const char* name;
  std::optional<int> check_error, install_error, launch_error;
  std::string prompt, title;
  std::optional<int> host_error = {};
};

// Lets gtest print a failing parameter by its case name.
void PrintTo(const TrapCase& c, std::ostream* os) { *os << c.name; }

class StartSequenceTrapTest : public StartSequenceTest,
                              public ::testing::WithParamInterface<TrapCase> {};

TEST_P(StartSequenceTrapTest, ShowsTheMessageAndEndsWithoutStartingTheClient) {
  const TrapCase& c = GetParam();
  main_module.stale[kMainPackage] = true;
  main_module.check_error = c.check_error;
  main_module.install_error = c.install_error;
  main_module.host_error = c.host_error;
  launcher.fail_with = c.launch_error;
  // Whichever step raises, the run ends with kExitClientNotStarted and the client never starts.
  EXPECT_EQ(Activate(), kExitClientNotStarted);
  // Updating is not plainly off (a switch setting that is no number answers
  // so too): the online check runs first, then what raised.
  ASSERT_GE(main_module.calls.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(main_module.calls.begin(), main_module.calls.begin() + 4),
              ElementsAre("updating off?", "lock 100", "close KORVANDEL\u2122 *", "online"));
  EXPECT_THAT(launcher.started, IsEmpty());
  ASSERT_FALSE(boxes.shown.empty());
  // The error box is the last one; the update question may come before it.
  EXPECT_EQ(boxes.shown.back().prompt, c.prompt);
  EXPECT_EQ(boxes.shown.back().title, c.title);
  EXPECT_EQ(boxes.shown.back().icon, MessageIcon::kExclamation);
  EXPECT_EQ(boxes.shown.back().buttons, MessageButtons::kOk);
  EXPECT_TRUE(progress.closed);
}

const std::string kSupportPrompt =
    "Unable to start KORVANDEL software. Please contact KORVANDEL Support at: "
    "support@example.test or +1 555 0100. Process will now end.";

// MissingClient's 53 gets its own prompt, naming the client path, and an empty title. Every other
// number gets the support prompt titled "Error: " with that number, including the host error 13
// raised while the check itself succeeds.
INSTANTIATE_TEST_SUITE_P(
    Errors, StartSequenceTrapTest,
    ::testing::Values(TrapCase{"MissingClient",
                               {},
                               {},
                               53,
                               "Unable to locate KORVANDEL software at: " + kClientPath +
                                   "\r\rProgram will now end.",
                               ""},
                      TrapCase{"OtherStartFailure", {}, {}, 70, kSupportPrompt, "Error: 70"},
                      TrapCase{"UpdateSettingNotANumber", 13, {}, {}, kSupportPrompt, "Error: 13"},
                      // With updating on, a port that is a word stops the run.
                      TrapCase{"UpdateSectionBroken", {}, {}, {}, kSupportPrompt, "Error: 13", 13},
                      TrapCase{"InstallerRunTimeError", {}, 61, {}, kSupportPrompt, "Error: 61"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Two launchers started together (a double click): the second waits for the
// first, keeping its window alive, then ends quietly, neither closing the
// client the first one started nor starting another.
TEST_F(StartSequenceTest, LauncherThatWaitedForAnotherEndsQuietlyOnceItIsDone) {
  using Lock = InstallationLock::Result;
  main_module.stale[kMainPackage] = true;
  // Busy twice, then taken: the lock is tried three times with a pump between tries, and once it
  // has waited, the launcher skips the close, the checks and the start.
  main_module.lock_results = {Lock::kBusy, Lock::kBusy, Lock::kTaken};
  EXPECT_EQ(Activate(), kExitClientStarted);
  EXPECT_THAT(main_module.calls,
              ElementsAre("updating off?", "lock 100", "lock 100", "lock 100"));
  EXPECT_EQ(pump.count, 2) << "between the waits";
  EXPECT_THAT(launcher.started, IsEmpty());
  EXPECT_THAT(boxes.shown, IsEmpty());
  EXPECT_TRUE(progress.closed);
  // This run-log line is the only trace of the quiet end; the user sees no box.
  EXPECT_THAT(log.lines, ElementsAre("waited for another launcher, which starts the client: "
                                     "this one ends quietly"));
}

TEST_F(StartSequenceTest, EscapeWhileWaitingForAnotherLauncherEndsTheWait) {
  // A thousand busy answers would outlast the test; setting cancel_transfer on the first pump ends
  // the wait after one pump, and no client starts.
  main_module.lock_results.assign(1000, InstallationLock::Result::kBusy);
  pump.on_pump = [this] { state.cancel_transfer = true; };
  EXPECT_EQ(Activate(), kExitClientStarted);
  EXPECT_EQ(pump.count, 1);
  EXPECT_THAT(launcher.started, IsEmpty());
}

TEST_F(StartSequenceTest, LockTakenAtOnceOrNotToBeHadLetsTheStartGoOn) {
  // Whether the lock is taken at once or cannot be had at all, the run goes on through the checks
  // and the install.
  for (const auto result : {InstallationLock::Result::kTaken,
                            InstallationLock::Result::kUnavailable}) {
    // Clears what the previous pass recorded, so each lock result is judged on its own calls and
    // starts.
    main_module.calls.clear();
    launcher.started.clear();
    main_module.lock_results = {result};
    main_module.stale[kMainPackage] = true;
    boxes.answers = {MessageResult::kYes};
    EXPECT_EQ(Activate(), kExitClientStarted);
    EXPECT_THAT(main_module.calls,
                ElementsAre("updating off?", "lock 100", "close KORVANDEL\u2122 *", "online",
                            "check " + kMainPackage + " updates.example.test/upd/kv32.upd",
                            "check " + kShellPackage + " updates.example.test/upd/_shell.upd",
                            "install"));
    EXPECT_EQ(launcher.started.size(), 1u);
  }
}

// Built without a run log, with an empty support contact and no arguments.
TEST_F(StartSequenceTest, RunsOnTheFirstActivationOnly) {
  StartSequence sequence(
      {state, main_module, progress, boxes, pump, launcher, connection_window, application},
      {"", "", {}});
  // The first activation ends the process as usual.
  EXPECT_THROW(sequence.OnActivate(), ProcessEnded);
  sequence.OnActivate();  // a later activation: nothing happens, nothing ends
  EXPECT_EQ(launcher.started.size(), 1u);
}

struct MainCase {
  const char* name;
  std::string stored;  // what the settings reader gives back ("" = missing)
  std::string client_path;
};

void PrintTo(const MainCase& c, std::ostream* os) { *os << c.name; }

class MainTest : public ::testing::TestWithParam<MainCase> {};

TEST_P(MainTest, BuildsClientPathAndShowsTheStartingText) {
  SharedState state;
  FakeProgressWindow progress;
  std::vector<std::string> asked;
  const auto reader = [&](const std::string& section, const std::string& key,
                          const std::string& fallback) {
    asked.push_back(section + "/" + key + "/" + fallback);
    // An empty stored value gives back the fallback, the same as a missing setting.
    return GetParam().stored.empty() ? fallback : GetParam().stored;
  };
  Main(reader, state, progress);
  // Main asks once, for General/AppPath, with the default install folder as the fallback.
  EXPECT_THAT(asked, ElementsAre("General/AppPath/C:\\Program Files\\KORVANDEL"));
  EXPECT_EQ(state.client_exe_path, GetParam().client_path);
  EXPECT_THAT(progress.log, ElementsAre("status: Starting your system. Please wait...", "show: "));
}

// The client path is the folder plus \kv32.exe with no trimming, so a trailing backslash yields a
// doubled one.
INSTANTIATE_TEST_SUITE_P(
    AppPaths, MainTest,
    ::testing::Values(MainCase{"Missing", "", "C:\\Program Files\\KORVANDEL\\kv32.exe"},
                      MainCase{"Set", "D:\\Fleet", "D:\\Fleet\\kv32.exe"},
                      MainCase{"TrailingBackslash", "D:\\Fleet\\", "D:\\Fleet\\\\kv32.exe"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kv
