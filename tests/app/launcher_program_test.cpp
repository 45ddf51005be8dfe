// The real KORVANDEL program, run as a user runs it: on a private X
// display, with its own drive folder, settings file and home, against
// update servers on loopback. Boxes are found and answered with xdotool.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.h"
#include "app/launcher_program_world.h"
#include "app/lookalike_window.h"
#include "app/message_box_finder.h"
#include "platform/x11/private_display.h"
#include "platform/x11/sample_client.h"
#include "support/dead_hosts.h"
#include "support/ftp_test_server.h"
#include "support/http_test_server.h"
#include "support/https_test_servers.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

// The version texts travel in the program file itself, as lines of the
// ".korvandel_version" block.
TEST(LauncherProgramFile, CarriesItsVersionBlock) {
  const std::string bytes = ReadFile(KORVANDEL_PROGRAM);
  for (const char* line : {"\nFileVersionText=1.00.0011\n", "\nProductName=KORVANDEL\u2122\n",
                           "\nInternalName=KORVANDEL\n", "\nOriginalFilename=KORVANDEL.exe\n"}) {
    EXPECT_NE(bytes.find(line), std::string::npos) << line;
  }
}

// --- Arguments ---------------------------------------------------------

TEST_F(LauncherProgramTest, ArgumentsReachTheClientUnchangedAndTheProgramEndsWithStatus0) {
  InstallClient(ClientFolder());
  const std::vector<std::string> arguments{"/fleet",           "two  blanks", "",     "\"quoted\"",
                                           "say \"hi\" twice", "  edges  ",   "it's", "\\"};
  StartProgram(arguments);
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), arguments);
}

// --- Where the client is looked for ------------------------------------

struct AppPathCase {
  const char* name;
  std::optional<std::string> app_path;  // as written in the settings file; nothing: not set
  const char* client_folder;            // below the drive folder
};

// The case's name stands for it in test listings.
void PrintTo(const AppPathCase& c, std::ostream* out) { *out << c.name; }

class ClientFolderTest : public LauncherProgramTest,
                         public ::testing::WithParamInterface<AppPathCase> {};

TEST_P(ClientFolderTest, StartsTheClientInTheInstallationFolder) {
  const AppPathCase& c = GetParam();
  InstallClient(Drive() / c.client_folder);
  std::string general = "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n";
  if (c.app_path) general += "\"AppPath\"=\"" + *c.app_path + "\"\r\n";
  WriteSettings(general);
  StartProgram({"run"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"run"});
}

INSTANTIATE_TEST_SUITE_P(
    AppPath, ClientFolderTest,
    ::testing::Values(
        AppPathCase{"NotSetMeansTheDefaultFolder", std::nullopt, "Program Files/KORVANDEL"},
        AppPathCase{"TrailingBackslashStillFindsTheClient", "C:\\\\Program Files\\\\KORVANDEL\\\\",
                    "Program Files/KORVANDEL"},
        AppPathCase{"AnotherFolderIsUsed", "C:\\\\Fleet\\\\Client", "Fleet/Client"}),
    [](const ::testing::TestParamInfo<AppPathCase>& param_info) { return param_info.param.name; });

TEST_F(LauncherProgramTest, MissingClientShowsTheNotFoundBoxThenEndsWithStatus1) {
  StartProgram({"run"});
  ASSERT_TRUE(BoxAppears("KVAutoUpdate"));
  PressKeys({"Return"});
  EXPECT_EQ(ProgramExitStatus(), 1);
  EXPECT_FALSE(fs::exists(ArgsFile()));
  // The box names the host folder the drive path stands for on a line of
  // its own; the log keeps the box and why it came.
  const std::string log = RunLogText();
  const std::string client = "C:\\Program Files\\KORVANDEL\\kv32.exe";
  EXPECT_NE(log.find("box \"KVAutoUpdate\": Unable to locate KORVANDEL software at: " + client +
                     " / (on this computer: " + (ClientFolder() / "kv32.exe").string() + ")"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("could not start " + client + ": error 53"), std::string::npos) << log;
}

TEST_F(LauncherProgramTest, TheMachinesSettingsServeEveryUserWhoHasNoneOfTheirOwn) {
  InstallClient(Drive() / "Fleet" / "Client");
  fs::create_directories(MachineSettingsFile().parent_path());
  std::ofstream(MachineSettingsFile(), std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\QVD\\KORVANDEL\\General]\r\n"
         "\"AppPath\"=\"C:\\\\Fleet\\\\Client\"\r\n";
  StartProgram({"run"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"run"});
  const std::string log = RunLogText();
  EXPECT_NE(log.find("setting General\\AppPath = \"C:\\Fleet\\Client\" (machine settings)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(MachineSettingsFile().string()), std::string::npos) << log;
}

// The update module is opened by the first update check: with updating
// off the program starts the client without it.
TEST_F(LauncherProgramTest, WithUpdatingOffTheClientStartsWithoutTheUpdateModule) {
  RunProgramWithoutItsModule();
  InstallClient(ClientFolder());
  WriteSettings(
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
      "\"AutoUpdate\"=\"0\"\r\n");
  StartProgram({"run"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), 5000), std::vector<std::string>{"run"});
}

// Update settings a run with updating off never uses do not stop it: a web
// port that is a word, which ends a run with updating on in error 13.
TEST_F(LauncherProgramTest, WithUpdatingOffABrokenUpdateSectionStillStartsTheClient) {
  InstallClient(ClientFolder());
  WriteSettings(
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
      "\"AutoUpdate\"=\"0\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\r\n"
      "\"ServerHost\"=\"127.0.0.1\"\r\n"
      "\"HttpPort\"=\"eighty\"\r\n");
  StartProgram({"run"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"run"});
}

// The bus processes (dbus-launch, dbus-daemon) started for X display
// `display`: they carry it in their environment. Each found is stopped, so
// that a failing check leaves nothing running.
std::vector<std::string> StopBusProcessesFor(const std::string& display) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string command = ReadFile(entry.path() / "cmdline");
    const std::string name = fs::path(command.substr(0, command.find('\0'))).filename().string();
    if (name != "dbus-launch" && name != "dbus-daemon") continue;
    const std::string environment = '\0' + ReadFile(entry.path() / "environ");
    if (environment.find(std::string("\0DISPLAY=") + display + '\0') == std::string::npos) continue;
    found.push_back(name);
    kill(std::stoi(pid), SIGTERM);
  }
  return found;
}

// Without a session bus in its environment the program starts none for its
// window, and the client gets the environment as the program got it.
TEST_F(LauncherProgramTest, WithNoSessionBusNamedNoneIsStartedAndTheClientSeesNoneNamed) {
  fs::create_directories(ClientFolder());
  const fs::path seen = work_.Path() / "client-bus";
  std::ofstream(ClientFolder() / "kv32.exe")
      << "#!/bin/sh\nprintf '%s' \"${DBUS_SESSION_BUS_ADDRESS-none named}\" > '" << seen.string()
      << ".part' && mv '" << seen.string() << ".part' '" << seen.string() << "'\n";
  fs::permissions(ClientFolder() / "kv32.exe", fs::perms::owner_all);
  extra_environment_ = {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
  StartProgram({"run"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(seen) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ReadFile(seen), "none named");
  EXPECT_EQ(StopBusProcessesFor(display_.name()), std::vector<std::string>{});
}

TEST_F(LauncherProgramTest, AutoUpdateThatIsNotANumberShowsError13ThenEndsWithStatus1) {
  if (!HasDefaultRoute()) GTEST_SKIP() << "the machine is offline: the switch is never read";
  InstallClient(ClientFolder());
  WriteSettings(
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
      "\"AutoUpdate\"=\"yes\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\r\n"
      "\"ServerHost\"=\"127.0.0.1\"\r\n"
      "\"HttpPort\"=\"" +
      std::to_string(testing::FreeLoopbackPort()) + "\"\r\n");
  StartProgram({"run"});
  ASSERT_TRUE(BoxAppears("Error: 13"));
  PressKeys({"Return"});
  EXPECT_EQ(ProgramExitStatus(), 1);
  EXPECT_FALSE(fs::exists(ArgsFile()));
}

// With updating on and the update host dead (SYNs dropped), the update
// check gives up on its own: no question, and the client starts well within
// the wait here, which the connection's usual limits (15 s per probe) would
// pass.
TEST_F(LauncherProgramTest, DeadUpdateHostAsksNothingAndStartsTheClient) {
  if (!HasDefaultRoute()) GTEST_SKIP() << "the machine is offline: no update check";
  InstallClient(ClientFolder());
  testing::SynDroppingPort dead;
  WriteSettings(
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
      "\"AutoUpdate\"=\"1\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\r\n"
      "\"ServerHost\"=\"127.0.0.1\"\r\n"
      "\"HttpPort\"=\"" +
      std::to_string(dead.Port()) + "\"\r\n");
  StartProgram({"/fleet"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"/fleet"});
}

TEST_F(LauncherProgramTest, LeftoversOfAnInterruptedInstallationAreRemovedBeforeTheCheck) {
  InstallClient(ClientFolder());
  // An unpacked client that never replaced its target and the download it
  // came from; the kept copy of the installed package still describes the
  // installed client and stays.
  std::ofstream(ClientFolder() / "kv32.exe.new", std::ios::binary) << "half written";
  std::ofstream(ClientFolder() / "kv32.upd.download", std::ios::binary) << "package cut short";
  std::ofstream(ClientFolder() / "kv32.upd", std::ios::binary) << "installed package";
  std::ofstream(ClientFolder() / "_shell.upd", std::ios::binary) << "installed package";
  StartProgram({"run"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_FALSE(fs::exists(ClientFolder() / "kv32.exe.new"));
  EXPECT_FALSE(fs::exists(ClientFolder() / "kv32.upd.download"));
  EXPECT_TRUE(fs::exists(ClientFolder() / "kv32.upd"));
  EXPECT_TRUE(fs::exists(ClientFolder() / "_shell.upd"));
}

// --- Running clients ---------------------------------------------------

TEST_F(LauncherProgramTest, RunningClientsAreStoppedBeforeTheNewOneAndLookalikesStay) {
  InstallClient(ClientFolder());
  ChildGuard first(
      StartSampleClient(display_.name(), {"old"}, {"KV32_ARGS_FILE=" + (work_ / "first-args")}));
  ChildGuard second(StartSampleClient(
      display_.name(), {"old"},
      {"KV32_ARGS_FILE=" + (work_ / "second-args"), "KV32_TITLE=KORVANDEL\u2122 Second"}));
  ChildGuard other_class(
      StartLookalikeWindow(display_.name(), "KORVANDEL\u2122 Look-alike", "NotTheClient"));
  ChildGuard other_title(StartSampleClient(
      display_.name(), {"old"},
      {"KV32_ARGS_FILE=" + (work_ / "third-args"), "KV32_TITLE=KORVANDEL\u2122"}));
  ASSERT_GT(first.get(), 0);
  ASSERT_GT(second.get(), 0);
  ASSERT_GT(other_class.get(), 0);
  ASSERT_GT(other_title.get(), 0);

  StartProgram({"new"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"new"});
  for (ChildGuard* client : {&first, &second}) {
    // Stopped before the program went on; the process may still be on its way out.
    const std::optional<int> status = WaitForExit(client->get(), kProgramLimitMs);
    ASSERT_TRUE(status.has_value()) << "a running client was left running";
    EXPECT_TRUE(WIFSIGNALED(*status));
    client->Release();
  }
  // Another class, or a title without the blank after the name: not the client.
  EXPECT_FALSE(WaitForExit(other_class.get(), 0).has_value());
  EXPECT_FALSE(WaitForExit(other_title.get(), 0).has_value());
}

// --- Updates end to end -------------------------------------------------

TEST_F(UpdateEndToEndTest, AnsweringYesInstallsBothPackagesThenStartsTheClient) {
  if (!HasDefaultRoute()) GTEST_SKIP() << "the machine is offline: no update check";
  RunAnsweringYesExpectingVersion2({"/fleet", "two  blanks"});
}

TEST_F(UpdateEndToEndTest, ABrokenPackageIsRefusedAndTheInstalledClientStillStarts) {
  if (!HasDefaultRoute()) GTEST_SKIP() << "the machine is offline: no update check";
  servers_->CutFtpPackage("kv32.upd");
  StartProgram({"/fleet"});
  ASSERT_TRUE(BoxAppears("KORVANDEL\u2122 - Version Check"));
  PressKeys({"Return"});
  ASSERT_TRUE(BoxAppears("KVAutoUpdate"));  // "Unable to update software."
  PressKeys({"Return"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"/fleet"});
  EXPECT_FALSE(ClientIsVersion2());
  EXPECT_EQ(Shell(), "shell file, version 2\n") << "the good package still came";
  for (const char* left : {"kv32.upd", "kv32.upd.download", "kv32.exe.new"}) {
    EXPECT_FALSE(fs::exists(ClientFolder() / left)) << left;
  }
}

TEST_F(UpdateEndToEndTest, ADeltaFromTheInstalledReleaseIsAllThatIsFetchedAndOnlyOnce) {
  if (!HasDefaultRoute()) GTEST_SKIP() << "the machine is offline: no update check";
  // Release 1000 is installed, its package kept; the server has release
  // 2000 whole and as a delta from 1000.
  servers_->PackAs(work_, ClientFolder() / "kv32.exe", "1000", ClientFolder() / "kv32.upd");
  servers_->PublishClientDelta(work_, ClientFolder() / "kv32.upd");
  RunAnsweringYesExpectingVersion2({"/fleet"});
  EXPECT_EQ(servers_->Retrieves("kv32.upd"), 0) << "the full package moved";
  EXPECT_GE(servers_->Retrieves("kv32.upd.from-1000"), 1);
  EXPECT_NE(RunLogText().find("kv32.upd.from-1000 applied: made release 2000"), std::string::npos)
      << RunLogText();

  // The next start finds nothing to update.
  fs::remove(ArgsFile());
  const int shell_fetches = servers_->Retrieves("_shell.upd");
  const int delta_fetches = servers_->Retrieves("kv32.upd.from-1000");
  StartProgram({"/fleet"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"/fleet"});
  EXPECT_EQ(servers_->Retrieves("kv32.upd"), 0);
  EXPECT_EQ(servers_->Retrieves("kv32.upd.from-1000"), delta_fetches);
  EXPECT_EQ(servers_->Retrieves("_shell.upd"), shell_fetches);
  EXPECT_TRUE(ClientIsVersion2());
}

TEST_F(UpdateEndToEndTest, WithAPackageAddressBothPackagesComeOverHttpsThroughTheProxy) {
  if (!HasDefaultRoute()) GTEST_SKIP() << "the machine is offline: no update check";
  if (!testing::ForwardProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
  testing::HttpsNginx web;
  testing::ForwardProxy proxy;
  servers_->CopyPackagesTo(web.Root() / "cdn/upd");
  // No FTP password: the FTP server is not asked.
  fs::remove(Home() / ".netrc");
  WriteSettings(servers_->Settings() + "\"PackageUrl\"=\"" + web.HttpsUrl("/cdn/upd") +
                "\"\r\n\"PackageCaFile\"=\"" + web.Ca() + "\"\r\n");
  extra_environment_ = {{"https_proxy", proxy.Address()},
                        {"http_proxy", proxy.Address()},
                        {"no_proxy", std::nullopt},
                        {"NO_PROXY", std::nullopt}};
  RunAnsweringYesExpectingVersion2({"/fleet"});
  const std::string log = proxy.Log();
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(web.TlsPort())), std::string::npos)
      << log;
  for (const char* name : {"/cdn/upd/kv32.upd", "/cdn/upd/_shell.upd"}) {
    const std::string access = web.AccessLogOnceItShows(name);
    EXPECT_NE(access.find(std::to_string(web.TlsPort()) + " 200 \"-\" \"-\" "), std::string::npos);
    EXPECT_NE(access.find(name), std::string::npos) << name;
  }
}

TEST_F(UpdateEndToEndTest, AnsweringNoInstallsNothingAndStartsTheClient) {
  if (!HasDefaultRoute()) GTEST_SKIP() << "the machine is offline: no update check";
  StartProgram({"/fleet"});
  ASSERT_TRUE(BoxAppears("KORVANDEL\u2122 - Version Check"));
  PressKeys({"Escape"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"/fleet"});
  EXPECT_FALSE(ClientIsVersion2());
  EXPECT_EQ(Shell(), "shell file, version 1\n");
  EXPECT_FALSE(fs::exists(ClientFolder() / "kv32.upd"));
}

TEST_F(UpdateEndToEndTest, WithoutItsUpdateModuleTheCheckShowsError48AndInstallsNothing) {
  if (!HasDefaultRoute()) GTEST_SKIP() << "the machine is offline: no update check";
  RunProgramWithoutItsModule();
  StartProgram({"/fleet"});
  ASSERT_TRUE(BoxAppears("Error: 48"));
  PressKeys({"Return"});
  EXPECT_EQ(ProgramExitStatus(), 1);
  EXPECT_FALSE(fs::exists(ArgsFile()));
  EXPECT_FALSE(ClientIsVersion2());
}

TEST_F(UpdateEndToEndTest, OfflineTheProgramAsksNothingAndStartsTheClient) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
  if (RunTool({"unshare", "-n", "true"}, {}) != 0) GTEST_SKIP() << "unshare -n is not allowed";
  StartProgram({"/fleet"}, {"unshare", "-n"});
  // Asking would leave the program waiting here until the limit.
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"/fleet"});
  EXPECT_FALSE(ClientIsVersion2());
  EXPECT_EQ(Shell(), "shell file, version 1\n");
}

}  // namespace
}  // namespace kv
