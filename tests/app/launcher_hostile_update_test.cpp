// The real KORVANDEL program against update servers that misbehave, and
// against a local user who plants links or starts it twice: whatever they
// do, the installed client starts, nothing outside the installation folder
// changes and no disk is left full.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "app/launcher_program_world.h"
#include "package/package_header.h"

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kVersionCheckTitle[] = "KORVANDEL\u2122 - Version Check";
constexpr char kProgramTitle[] = "KVAutoUpdate";

class HostileUpdateTest : public UpdateEndToEndTest {
 protected:
  void SetUp() override {}  // each test picks its servers

  bool Start(const UpdateServerKinds& kinds) {
    if (!HasDefaultRoute()) return false;
    SetUpWith(kinds);
    return !HasFatalFailure();
  }

  // Answers every box titled `title` with Return until the program ends
  // on its own; the number of boxes answered.
  int AnswerBoxesUntilTheEnd(const std::string& title = kProgramTitle) {
    int answered = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(kProgramLimitMs);
    while (Clock::now() < until) {
      siginfo_t info{};
      // Looks without reaping: the exit status is read later.
      if (waitid(P_PID, static_cast<id_t>(program_.get()), &info, WEXITED | WNOHANG | WNOWAIT) ==
              0 &&
          info.si_pid != 0) {
        break;
      }
      if (MessageBoxAppears(display_.name(), title, 500)) {
        PressKeys({"Return"});
        ++answered;
      }
    }
    return answered;
  }

  // The run's end: status 0 and the client started with `argument`.
  void ExpectClientStarted(const std::string& argument) {
    EXPECT_EQ(ProgramExitStatus(), 0);
    EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{argument});
  }

  void ExpectNoDownloadLeft() {
    for (const char* left : {"kv32.upd.download", "kv32.exe.new", "_shell.upd.download"}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(ClientFolder() / left))) << left;
    }
  }

  // Waits until `path` exists (a download has begun).
  static bool Appears(const fs::path& path) {
    const auto until = Clock::now() + std::chrono::milliseconds(kProgramLimitMs);
    while (!fs::exists(fs::symlink_status(path))) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // A file of the user's outside the installation folder, the target of
  // planted links.
  fs::path Victim() {
    const fs::path victim = work_.Path() / "outside" / "victim";
    fs::create_directories(victim.parent_path());
    if (!fs::exists(victim)) std::ofstream(victim) << "the user's own file";
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    return victim;
  }
  void ExpectVictimUntouched() {
    EXPECT_EQ(ReadFile(Victim()), "the user's own file");
    EXPECT_EQ(fs::status(Victim()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
};

// --- What the web server's HEAD answer says --------------------------------

struct HeadCase {
  const char* name;
  const char* content_length;
};

class UnreadableHeadTest : public HostileUpdateTest,
                           public ::testing::WithParamInterface<HeadCase> {};

// A size that is no 32-bit number asks nothing and shows no box: the run
// ends on its own (a box would hold it) with the client started.
TEST_P(UnreadableHeadTest, TheClientStartsWithoutABox) {
  if (!Start({.scripted_web = true})) GTEST_SKIP() << "the machine is offline: no update check";
  for (const char* package : {"kv32.upd", "_shell.upd"}) {
    servers_->SetHead(package, GetParam().content_length, UpdateServers::kFixedDate);
  }
  StartProgram({"/fleet"});
  ExpectClientStarted("/fleet");
  EXPECT_FALSE(ClientIsVersion2());
  EXPECT_EQ(servers_->Retrieves("kv32.upd"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ContentLength, UnreadableHeadTest,
    ::testing::Values(HeadCase{"PastSigned64Bits", "9223372036854775808"},
                      HeadCase{"PastSigned32Bits", "2147483648"},
                      HeadCase{"NotANumber", "12abc"}),
    [](const ::testing::TestParamInfo<HeadCase>& info) { return info.param.name; });

// --- The same server file is fetched once -----------------------------------

TEST_F(HostileUpdateTest, APackageDatedInTheFutureIsInstalledOnceAndNotFetchedAgain) {
  if (!Start({.scripted_web = true})) GTEST_SKIP() << "the machine is offline: no update check";
  for (const char* package : {"kv32.upd", "_shell.upd"}) {
    servers_->SetHead(package, std::to_string(servers_->PackageSize(package)),
                      "Fri, 31 Dec 9999 23:59:59 GMT");
  }
  StartProgram({"/first"});
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  PressKeys({"Return"});
  ExpectClientStarted("/first");
  EXPECT_TRUE(ClientIsVersion2());
  const int client_fetches = servers_->Retrieves("kv32.upd");
  const int shell_fetches = servers_->Retrieves("_shell.upd");
  EXPECT_GT(client_fetches, 0);

  fs::remove(ArgsFile());
  StartProgram({"/second"});
  ExpectClientStarted("/second");  // no question held it
  EXPECT_EQ(servers_->Retrieves("kv32.upd"), client_fetches);
  EXPECT_EQ(servers_->Retrieves("_shell.upd"), shell_fetches);
}

TEST_F(HostileUpdateTest, ARefusedPackageIsFetchedOnceAndNotOfferedAgain) {
  if (!Start({.scripted_web = true})) GTEST_SKIP() << "the machine is offline: no update check";
  servers_->SignClientPackageWithAForeignKey(work_);
  StartProgram({"/first"});
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  PressKeys({"Return"});
  EXPECT_GE(AnswerBoxesUntilTheEnd(), 1);  // "Unable to update software."
  ExpectClientStarted("/first");
  EXPECT_FALSE(ClientIsVersion2());
  ExpectNoDownloadLeft();
  // The box says only that the update failed; the log says why.
  EXPECT_NE(RunLogText().find("kv32.upd refused: the signature is not the publisher's"),
            std::string::npos)
      << RunLogText();
  EXPECT_NE(RunLogText().find("recorded the server's "), std::string::npos) << RunLogText();

  fs::remove(ArgsFile());
  const int fetched = servers_->Retrieves("kv32.upd");
  StartProgram({"/second"});
  ExpectClientStarted("/second");
  EXPECT_EQ(servers_->Retrieves("kv32.upd"), fetched);
  EXPECT_NE(RunLogText().find("kv32.upd: recorded as refused earlier"), std::string::npos)
      << RunLogText();
}

// --- FTP servers that never end or hardly send -------------------------------

TEST_F(HostileUpdateTest, AnEndlessStreamWithoutSizeIsCutAtTheBoundAndNothingIsLeft) {
  if (!Start({.scripted_web = true, .hostile_ftp = "endless"})) {
    GTEST_SKIP() << "the machine is offline: no update check";
  }
  StartProgram({"/fleet"});
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  PressKeys({"Return"});
  AnswerBoxesUntilTheEnd();
  ExpectClientStarted("/fleet");
  EXPECT_FALSE(ClientIsVersion2());
  ExpectNoDownloadLeft();
  std::uintmax_t folder_bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(ClientFolder())) {
    if (entry.is_regular_file()) folder_bytes += entry.file_size();
  }
  EXPECT_LT(folder_bytes, 4 * fs::file_size(ClientFolder() / "kv32.exe"));
}

TEST_F(HostileUpdateTest, ATrickleEndsInTheTimeOutBoxThenTheClientStarts) {
  if (!Start({.scripted_web = true,
              .hostile_ftp = "trickle",
              .trickle_head = static_cast<long long>(kMaxPackageFrontSize)})) {
    GTEST_SKIP() << "the machine is offline: no update check";
  }
  StartProgram({"/fleet"});
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  PressKeys({"Return"});
  EXPECT_GE(AnswerBoxesUntilTheEnd(), 1);
  ExpectClientStarted("/fleet");
  EXPECT_FALSE(ClientIsVersion2());
}

TEST_F(HostileUpdateTest, EscapeDuringATrickleStartsTheClientAtOnce) {
  if (!Start({.scripted_web = true,
              .hostile_ftp = "trickle",
              .trickle_head = static_cast<long long>(kMaxPackageFrontSize)})) {
    GTEST_SKIP() << "the machine is offline: no update check";
  }
  StartProgram({"/fleet"});
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  PressKeys({"Return"});
  ASSERT_TRUE(Appears(ClientFolder() / "kv32.upd.download"));
  const auto asked = Clock::now();
  // The progress window is the program's only window now.
  ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--pid",
                     std::to_string(program_.get()), "windowfocus", "key", "Escape"},
                    {{"DISPLAY", display_.name()}}),
            0);
  AnswerBoxesUntilTheEnd();
  ExpectClientStarted("/fleet");
  // Well before the rate floor's window could have ended the transfer.
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(30));
  EXPECT_TRUE(fs::exists(ClientFolder() / "kv32.upd.download")) << "kept for continuing";
}

// --- Links planted in the installation folder --------------------------------

TEST_F(HostileUpdateTest, ALinkPlantedAtTheDownloadNameIsNeverWrittenThrough) {
  if (!Start({})) GTEST_SKIP() << "the machine is offline: no update check";
  fs::create_symlink(Victim(), ClientFolder() / "kv32.upd.download");
  StartProgram({"/fleet"});
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  PressKeys({"Return"});
  AnswerBoxesUntilTheEnd();
  ExpectClientStarted("/fleet");
  ExpectVictimUntouched();
  EXPECT_FALSE(fs::is_symlink(ClientFolder() / "kv32.exe"));
  EXPECT_TRUE(ClientIsVersion2());
}

TEST_F(HostileUpdateTest, ALinkPlantedAtTheUnpackNameDuringTheDownloadIsNeverFollowed) {
  // Slow enough to plant the link while the package arrives.
  if (!Start({.ftp_rate = 20000})) GTEST_SKIP() << "the machine is offline: no update check";
  StartProgram({"/fleet"});
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  PressKeys({"Return"});
  ASSERT_TRUE(Appears(ClientFolder() / "kv32.upd.download"));
  fs::create_symlink(Victim(), ClientFolder() / "kv32.exe.new");
  AnswerBoxesUntilTheEnd();
  ExpectClientStarted("/fleet");
  ExpectVictimUntouched();
  EXPECT_FALSE(fs::is_symlink(ClientFolder() / "kv32.exe"));
}

// --- Two launchers at once ---------------------------------------------------

TEST_F(HostileUpdateTest, ASecondLauncherWaitsForTheFirstAndStartsNothingTwice) {
  if (!Start({})) GTEST_SKIP() << "the machine is offline: no update check";
  StartProgram({"/first"});
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  // The double click's second start, while the first asks.
  std::vector<EnvironmentChange> second_environment = Environment();
  const fs::path second_args = work_.Path() / "second-client-args";
  second_environment.push_back({"KV32_ARGS_FILE", second_args.string()});
  ChildGuard second(SpawnChild({program_path_.string(), "/second"}, second_environment));
  // Only once the second one waits for the lock (its run log says so) does
  // the first go on: on a loaded machine the second could otherwise start
  // after the first had ended, and rightly start a client of its own.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (RunLogText().find("installation lock busy") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(RunLogText().find("installation lock busy"), std::string::npos) << RunLogText();
  // The second one's window may have taken the focus: the answer goes to
  // the first one's question.
  ASSERT_EQ(RunTool({"xdotool", "search", "--name", kVersionCheckTitle, "windowfocus"},
                    {{"DISPLAY", display_.name()}}),
            0);
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  PressKeys({"Return"});
  ExpectClientStarted("/first");
  EXPECT_TRUE(ClientIsVersion2());
  const std::optional<int> second_status = ExitStatusWithin(second.get(), kProgramLimitMs);
  second.Release();
  EXPECT_EQ(second_status, 0) << "no box held the second launcher";
  EXPECT_FALSE(fs::exists(second_args)) << "the first launcher's client was left alone";
  // Each package is fetched by one launcher only (its front, then its
  // whole): as often as a single launcher fetches it.
  EXPECT_EQ(servers_->Retrieves("kv32.upd"), 2);
  EXPECT_EQ(servers_->Retrieves("_shell.upd"), 2);
}

// --- A full disk ---------------------------------------------------------------

// The installation folder on a small disk of its own (a private mount),
// too small for the new client.
TEST_F(HostileUpdateTest, AFullDiskLeavesNothingBehind) {
  if (geteuid() != 0) GTEST_SKIP() << "a private mount needs root";
  if (RunTool({"unshare", "-m", "true"}, {}) != 0) GTEST_SKIP() << "unshare -m is not allowed";
  if (!Start({})) GTEST_SKIP() << "the machine is offline: no update check";
  const fs::path listing = work_.Path() / "left-on-the-disk";
  // The installed files fit; half the client package does not.
  const auto pages = [](std::uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; };
  const std::uintmax_t room = pages(fs::file_size(ClientFolder() / "kv32.exe")) +
                              pages(fs::file_size(ClientFolder() / "_shell")) +
                              pages(servers_->PackageSize("kv32.upd") / 2);
  const fs::path keep = work_.Path() / "installed";
  fs::copy(ClientFolder(), keep, fs::copy_options::recursive);
  const std::string script =
      "mount -t tmpfs -o size=" + std::to_string(room) + " tmpfs \"$1\" && cp -a \"$2\"/. \"$1\" && "
      "\"$3\" /fleet; status=$?; ls -A \"$1\" > \"$4\"; exit $status";
  StartProgram({}, {"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh",
                    ClientFolder().string(), keep.string(), program_path_.string(),
                    listing.string()});
  ASSERT_TRUE(BoxAppears(kVersionCheckTitle));
  PressKeys({"Return"});
  EXPECT_GE(AnswerBoxesUntilTheEnd(), 1);  // "Unable to update software."
  ExpectClientStarted("/fleet");
  const std::string left = ReadFile(listing);
  for (const char* name : {"kv32.upd.download", "kv32.exe.new"}) {
    EXPECT_EQ(left.find(name), std::string::npos) << name << " in:\n" << left;
  }
  EXPECT_NE(left.find("kv32.exe"), std::string::npos) << left;
}

}  // namespace
}  // namespace kv
