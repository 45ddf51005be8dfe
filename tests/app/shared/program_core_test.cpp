// The core objects of a run wired over fake services: what either program
// gets from ProgramCore (its own services and loop aside).
#include "app/shared/no_installation_lock.h"
#include "app/shared/program_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_app_settings.h"
#include "fakes/fake_application.h"
#include "fakes/fake_connection_view.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_dialer.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_internet_session.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_process_launcher.h"
#include "fakes/fake_progress_window.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_run_log.h"
#include "fakes/fake_time_zone.h"
#include "fakes/fake_window_system.h"
#include "fakes/fake_zlib_component.h"
#include "fakes/offline_machine.h"
#include "httpfile/internet_file.h"
#include "platform/crypto.h"
#include "platform/internet_connection.h"
#include "platform/internet_session.h"

namespace kv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The client the fake file system holds from the constructor on, so the launcher finds something
// to start; tests compare started programs and log lines against this path.
const std::string kClient = "C:\\Program Files\\KORVANDEL\\kv32.exe";

// Starting the client fails in a way the start sequence has no trap for.
class BrokenLauncher : public ProcessLauncher {
 public:
  // Throws a plain std::runtime_error instead of reporting a start error, so the failure escapes
  // the start sequence and reaches the unexpected-error end.
  void Start(const std::string&, const std::vector<std::string>&) override {
    throw std::runtime_error("no threads left");
  }
};

// What the unexpected-error end was given; it unwinds like the real end.
struct UnexpectedEnd {
  std::string what;
  int number;
};
// Reset by each test's constructor; it stays empty unless RecordUnexpectedEnd ran, so a test can
// assert whether that end was reached.
std::optional<UnexpectedEnd> unexpected_end;
void RecordUnexpectedEnd(const std::string& what, int number) {
  unexpected_end = UnexpectedEnd{what, number};
  // Throwing ProcessEnded lets RunLauncher below catch it like any other end of the process,
  // giving kExitClientNotStarted as the exit status.
  throw ProcessEnded{kExitClientNotStarted};
}

class ProgramCoreTest : public ::testing::Test {
 protected:
  ProgramCoreTest() {
    unexpected_end.reset();
    files_.AddFile(kClient, "client");
  }

  // The core over the fakes; the progress window's activation runs as soon
  // as the window is shown, as the real windows do.
  std::unique_ptr<ProgramCore> MakeCore(ProcessLauncher& launcher) {
    // The handler called here is the one the core passes to RunLauncher's first callback, stored
    // in activation_; calling it on show stands in for the real window's activation.
    progress_.on_show = [this] { activation_(); };
    return std::make_unique<ProgramCore>(
        ProgramBackends{registry_, files_, zone_, windows_, pump_, boxes_, application_, launcher,
                        connection_, app_settings_, credentials_, crypto_, progress_, lock_,
                        log_, "the test's registry"},
        ConnectionWindowMakers{[this] {
                                 // Keeps a raw pointer for the tests to inspect; ownership goes to
                                 // the core with the returned unique_ptr.
                                 auto view = std::make_unique<FakeConnectionView>();
                                 view_ = view.get();
                                 return view;
                               },
                               [] { return std::make_unique<FakeDialer>(); },
                               [](const FtpClientOptions&) {
                                 return std::make_unique<FakeFtpComponent>();
                               },
                               [] { return std::make_unique<FakeZlibComponent>(); },
                               [this]() -> Internet& { return internet_; },
                               [this](const std::shared_ptr<InternetFile>& component, frmMain&) {
                                 // Records every component the core hands over; the last test
                                 // expects exactly one, and not null.
                                 placed_.push_back(component.get());
                               },
                               // Packages come whole.
                               {}});
  }

  // Runs the start-up program until it ends the process; its exit status.
  int RunLauncher(ProgramCore& core, std::vector<std::string> arguments) {
    // The tests expect an exit status, which comes from the ProcessEnded the core throws to end
    // the process.
    try {
      core.RunLauncher(
          std::move(arguments), [this](std::function<void()> handler) { activation_ = handler; },
          [this](std::function<void()> handler) { cancel_ = handler; }, &RecordUnexpectedEnd);
    } catch (const ProcessEnded& ended) {
      return ended.exit_status;
    }
  }

  void SetSetting(const std::string& section, const std::string& name, const std::string& text) {
    // The section is appended to kAppSettingsKeyPath, so ("Support", "EMail") becomes the value
    // EMail under that path plus "Support", in the user settings.
    registry_.SetString(std::string(kAppSettingsKeyPath) + section, name, text);
  }

  FakeRegistry registry_;
  FakeFileSystem files_;
  FakeTimeZone zone_;
  FakeWindowSystem windows_;
  FakeMessagePump pump_;
  FakeMessageBoxes boxes_;
  FakeApplication application_;
  FakeProcessLauncher launcher_;
  OfflineConnection connection_;
  FakeAppSettings app_settings_;
  FakeCredentials credentials_;
  UnusedCrypto crypto_;
  FakeProgressWindow progress_;
  std::function<void()> activation_;
  std::function<void()> cancel_;
  NoInstallationLock lock_;
  FakeRunLog log_;
  FakeInternet internet_;
  FakeConnectionView* view_ = nullptr;
  std::vector<InternetFile*> placed_;
};

TEST_F(ProgramCoreTest, LauncherCleansLeftoversThenStartsTheClientWithItsArgumentsUnchanged) {
  // An interrupted installation of the client: unpacked, not yet in place.
  const std::string unpacked = "C:\\Program Files\\KORVANDEL\\kv32.exe.new";
  // A ".new" file beside the client stands for an unpacked but unplaced installation; the launcher
  // must remove it before it starts the client.
  files_.AddFile(unpacked, "half");
  auto core = MakeCore(launcher_);

  // Two blanks inside one argument show that the arguments reach the client as a list, neither
  // re-split nor joined.
  EXPECT_EQ(RunLauncher(*core, {"/fleet", "two  blanks"}), kExitClientStarted);

  ASSERT_EQ(launcher_.started.size(), 1u);
  EXPECT_EQ(launcher_.started[0].program, kClient);
  EXPECT_THAT(launcher_.started[0].arguments, ElementsAre("/fleet", "two  blanks"));
  EXPECT_FALSE(files_.Exists(unpacked));
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_FALSE(unexpected_end);
}

TEST_F(ProgramCoreTest, ClientThatCannotStartNamesTheSupportFromTheSettings) {
  SetSetting("Support", "EMail", "help@example.com");
  SetSetting("Support", "Telephone", "+1 555 0100");
  // The fake launcher fails with kErrPermissionDenied, which the box title and the log show as
  // error 70.
  launcher_.fail_with = kErrPermissionDenied;
  auto core = MakeCore(launcher_);

  EXPECT_EQ(RunLauncher(*core, {}), kExitClientNotStarted);

  ASSERT_EQ(boxes_.shown.size(), 1u);
  // Both support settings appear in the prompt, e-mail first, joined by " or ".
  EXPECT_THAT(boxes_.shown[0].prompt, HasSubstr("help@example.com or +1 555 0100"));
  EXPECT_EQ(boxes_.shown[0].title, "Error: 70");
}

TEST_F(ProgramCoreTest, FailureTheStartSequenceDoesNotTrapGoesToTheUnexpectedErrorEnd) {
  BrokenLauncher broken;
  auto core = MakeCore(broken);

  EXPECT_EQ(RunLauncher(*core, {}), kExitClientNotStarted);

  ASSERT_TRUE(unexpected_end);
  EXPECT_EQ(unexpected_end->what, "no threads left");
  // The exception's message reaches the end unchanged, with number 0.
  EXPECT_EQ(unexpected_end->number, 0);
}

TEST_F(ProgramCoreTest, TheLogNamesTheProgramTheSettingsWithTheirOriginAndTheClientsStart) {
  // The user and the machine both set ServerHost; the log must report the user's value with "user
  // settings" as its origin.
  SetSetting("Update", "ServerHost", "mine.example");
  registry_.SetMachineString(std::string(kAppSettingsKeyPath) + "Update", "ServerHost",
                             "fleet.example");
  registry_.SetMachineString(std::string(kAppSettingsKeyPath) + "Update", "FtpUser", "fleet");
  // This key string is 64 bytes (27 for the header line, 37 for the body line), so the log must
  // read "set, 64 bytes".
  const std::string key = "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n";
  registry_.SetMachineString(std::string(kAppSettingsKeyPath) + "Update", "PublisherKey", key);
  auto core = MakeCore(launcher_);

  EXPECT_EQ(RunLauncher(*core, {"/secret-for-the-client"}), kExitClientStarted);

  const std::string text = log_.Text();
  EXPECT_THAT(log_.lines.at(0), HasSubstr("KORVANDEL 1.0."));
  EXPECT_THAT(text, HasSubstr("settings are read from the test's registry\n"));
  EXPECT_THAT(text, HasSubstr("setting Update\\ServerHost = \"mine.example\" (user settings)\n"));
  EXPECT_THAT(text, HasSubstr("setting Update\\FtpUser = \"fleet\" (machine settings)\n"));
  EXPECT_THAT(text, HasSubstr("setting General\\AutoUpdate: not set (default)\n"));
  EXPECT_THAT(text, HasSubstr("setting Update\\PublisherKey: set, " +
                              std::to_string(key.size()) + " bytes (machine settings)\n"));
  // Part of the key body is searched for and must be absent: the log gives the key's size only.
  EXPECT_EQ(text.find("MFkwEwYH"), std::string::npos) << "no key material in the log";
  EXPECT_THAT(text, HasSubstr("starting " + kClient + " with 1 argument\n"));
  // The log counts the client's arguments but never shows them.
  EXPECT_EQ(text.find("secret-for-the-client"), std::string::npos) << "the client's arguments";
  EXPECT_THAT(text, HasSubstr("started " + kClient + "\n"));
}

TEST_F(ProgramCoreTest, TheLogKeepsEveryBoxWithItsNumberAndWhyTheClientDidNotStart) {
  launcher_.fail_with = kErrPermissionDenied;
  auto core = MakeCore(launcher_);

  EXPECT_EQ(RunLauncher(*core, {}), kExitClientNotStarted);

  const std::string text = log_.Text();
  EXPECT_THAT(text, HasSubstr("could not start " + kClient + ": error 70 ("));
  // Each box is logged with its title and prompt, and its answer follows on a later line.
  EXPECT_THAT(text, HasSubstr("box \"Error: 70\": Unable to start KORVANDEL software."));
  EXPECT_THAT(text, HasSubstr("box answered OK\n"));
}

TEST_F(ProgramCoreTest, SignOnShowsTheWindowBeforeItsLoopAndEndsWhenTheLoopReturns) {
  auto core = MakeCore(launcher_);
  bool shown_in_loop = false;
  try {
    // The loop callback runs only after the window is created, and it records whether the view is
    // already visible at that point.
    core->RunConnectionWindow([&] { shown_in_loop = view_ != nullptr && view_->visible; });
    // RunConnectionWindow must end by throwing ProcessEnded; reaching this line fails the test.
    FAIL() << "the sign-on program went on after its window closed";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.exit_status, kExitClientNotStarted);
  }
  EXPECT_TRUE(shown_in_loop);
  // The sign-on window on its own starts no client.
  EXPECT_TRUE(launcher_.started.empty());
}

TEST_F(ProgramCoreTest, TheHttpComponentIsMadeOnceAndHandedToTheProgramWhenTheWindowLoads) {
  auto core = MakeCore(launcher_);
  try {
    // The loop returns at once; the ProcessEnded is ignored because only the component handover is
    // checked.
    core->RunConnectionWindow([] {});
  } catch (const ProcessEnded&) {
  }
  ASSERT_EQ(placed_.size(), 1u);
  EXPECT_NE(placed_[0], nullptr);
}

}  // namespace
}  // namespace kv
