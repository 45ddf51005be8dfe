// The real KORVANDEL program, run as a user runs it: on a private X
// display, with its own drive folder, settings file and home, against
// update servers on loopback. Boxes are found and answered with xdotool.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.h"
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

namespace fs = std::filesystem;

// Deadlines, not delays: each wait ends at its event. They are generous so
// that a loaded machine (a parallel build, sanitizers) cannot fail a test.
constexpr int kProgramLimitMs = 120000;
constexpr int kBoxLimitMs = 60000;
constexpr int kClientLimitMs = 60000;
constexpr char kVersion2Marker[] = "\nKV32-SAMPLE-VERSION-2\n";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void CopyProgram(const fs::path& from, const fs::path& to, const std::string& extra = "") {
  fs::create_directories(to.parent_path());
  std::ofstream(to, std::ios::binary | std::ios::trunc) << ReadFile(from) << extra;
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// The arguments the sample client wrote (NUL-separated), once the file
// appears within `timeout_ms`.
std::optional<std::vector<std::string>> ClientArguments(const fs::path& file, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string bytes = ReadFile(file);
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(bytes.substr(start, end - start));
  }
  return arguments;
}

// Whether the machine has a default route: the program then counts as
// online (without a network service to ask) and runs its update check.
bool HasDefaultRoute() {
  std::istringstream table(ReadFile("/proc/net/route"));
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string name, destination;
    fields >> name >> destination;
    if (destination == "00000000") return true;
  }
  return false;
}

// The version texts travel in the program file itself, as lines of the
// ".korvandel_version" block.
TEST(LauncherProgramFile, CarriesItsVersionBlock) {
  const std::string bytes = ReadFile(KORVANDEL_PROGRAM);
  for (const char* line : {"\nFileVersionText=1.00.0011\n", "\nProductName=KORVANDEL\u2122\n",
                           "\nInternalName=KORVANDEL\n", "\nOriginalFilename=KORVANDEL.exe\n"}) {
    EXPECT_NE(bytes.find(line), std::string::npos) << line;
  }
}

// One test's world: a private display, a drive folder, a home, a settings
// file, and the program run against them.
class LauncherProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "no X display";
    fs::create_directories(Home() / "run");
    fs::permissions(Home() / "run", fs::perms::owner_all);
  }

  fs::path Drive() const { return work_.Path() / "drive_c"; }
  fs::path ClientFolder() const { return Drive() / "Program Files" / "KORVANDEL"; }
  fs::path Home() const { return work_.Path() / "home"; }
  fs::path ArgsFile() const { return work_.Path() / "client-args"; }
  fs::path SettingsFile() const { return work_.Path() / "registry.reg"; }

  void InstallClient(const fs::path& folder) { CopyProgram(KV32_SAMPLE, folder / "kv32.exe"); }

  // Writes the settings file from its sections' lines.
  void WriteSettings(const std::string& sections) {
    std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc)
        << "Windows Registry Editor Version 5.00\r\n\r\n"
        << sections;
  }

  std::vector<EnvironmentChange> Environment() const {
    std::vector<EnvironmentChange> environment = BaseEnvironment();
    environment.insert(environment.end(), extra_environment_.begin(), extra_environment_.end());
    return environment;
  }

  std::vector<EnvironmentChange> BaseEnvironment() const {
    return {{"DISPLAY", display_.name()},
            {"HOME", Home().string()},
            {"XDG_CONFIG_HOME", (Home() / ".config").string()},
            {"XDG_DATA_HOME", (Home() / ".local/share").string()},
            {"XDG_RUNTIME_DIR", (Home() / "run").string()},
            {"KORVANDEL_DRIVE_C", Drive().string()},
            {"KORVANDEL_REGISTRY_FILE", SettingsFile().string()},
            {"KV32_ARGS_FILE", ArgsFile().string()},
            {"KV32_EXIT_AFTER_MS", "3000"},
            {"KV32_TITLE", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", "xcb"}};
  }

  // Starts the program with `arguments`, optionally under a wrapper
  // command (such as a network namespace).
  pid_t StartProgram(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(program_path_.string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t program = SpawnChild(argv, Environment());
    program_.Reset(program);
    return program;
  }

  // The program's exit status once it has ended on its own.
  std::optional<int> ProgramExitStatus() {
    const std::optional<int> status = ExitStatusWithin(program_.get(), kProgramLimitMs);
    program_.Release();
    return status;
  }

  // Whether a message box titled exactly `title` comes up and takes the focus.
  bool BoxAppears(const std::string& title) {
    return MessageBoxAppears(display_.name(), title, kBoxLimitMs);
  }

  // Presses keys in the window that has the focus (the box just shown).
  void PressKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"xdotool", "key", "--delay", "50"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    ASSERT_EQ(RunTool(argv, {{"DISPLAY", display_.name()}}), 0);
  }

  // A copy of the program in a folder of its own, where it finds no
  // update module; later starts run the copy.
  void RunProgramWithoutItsModule() {
    program_path_ = work_.Path() / "bin" / "KORVANDEL";
    CopyProgram(KORVANDEL_PROGRAM, program_path_);
  }

  // Added to (and overriding) the program's environment.
  std::vector<EnvironmentChange> extra_environment_;
  TempFolder work_;
  PrivateDisplay display_;
  fs::path program_path_ = KORVANDEL_PROGRAM;
  ChildGuard program_;
};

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

// Version 2 of both packages, signed, on a web server (for the probes)
// and an FTP server (for the downloads) on loopback.
class UpdateServers {
 public:
  explicit UpdateServers(const TempFolder& work) {
    const fs::path keys = work.Path() / "keys";
    fs::create_directories(keys);
    fs::create_directories(Web() / "upd");
    fs::create_directories(Ftp() / "207033/html/upd");
    const std::string private_key = (keys / "private.pem").string();
    const std::string public_key = (keys / "public.pem").string();
    Check(RunTool({KVPUBLISH_PROGRAM, "keygen", private_key, public_key}, {}));
    CopyProgram(KV32_SAMPLE, work.Path() / "kv32-v2.exe", kVersion2Marker);
    std::ofstream(work.Path() / "shell-v2", std::ios::binary) << "shell file, version 2\n";
    Check(RunTool({KVPUBLISH_PROGRAM, "pack", work / "kv32-v2.exe", "kv32.exe", private_key,
                   (Web() / "upd/kv32.upd").string()},
                  {}));
    Check(RunTool({KVPUBLISH_PROGRAM, "pack", work / "shell-v2", "_shell", private_key,
                   (Web() / "upd/_shell.upd").string()},
                  {}));
    for (const char* name : {"kv32.upd", "_shell.upd"}) {
      fs::copy_file(Web() / "upd" / name, Ftp() / "207033/html/upd" / name);
    }
    public_key_ = PemBody(ReadFile(public_key));

    http_port_ = testing::FreeLoopbackPort();
    http_.Reset(SpawnChild({"/usr/bin/python3", "-m", "http.server", std::to_string(http_port_),
                            "--bind", "127.0.0.1", "--directory", Web().string()},
                           {}));
    if (!testing::WaitForPort(http_port_, std::chrono::seconds(60))) {
      throw std::runtime_error("the web server did not start");
    }
    FtpTestServer::Options options(Ftp().string());
    options.user = "fleet";
    options.password = "demo-secret";
    ftp_ = std::make_unique<FtpTestServer>(options);
  }

  ~UpdateServers() {
    http_.Reset(-1);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  UpdateServers(const UpdateServers&) = delete;
  UpdateServers& operator=(const UpdateServers&) = delete;

  // The settings that point the program at these servers.
  std::string Settings() const {
    return "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
           "\"AutoUpdate\"=\"1\"\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\r\n"
           "\"ServerHost\"=\"127.0.0.1\"\r\n"
           "\"HttpPort\"=\"" +
           std::to_string(http_port_) +
           "\"\r\n"
           "\"FtpPort\"=\"" +
           std::to_string(ftp_->Port()) +
           "\"\r\n"
           "\"FtpUser\"=\"fleet\"\r\n"
           "\"PublisherKey\"=\"-----BEGIN PUBLIC KEY-----" +
           public_key_ + "-----END PUBLIC KEY-----\"\r\n";
  }

  // Copies both packages into `folder` (of another web server).
  void CopyPackagesTo(const fs::path& folder) const {
    fs::create_directories(folder);
    for (const char* name : {"kv32.upd", "_shell.upd"}) fs::copy_file(Web() / "upd" / name, folder / name);
  }

  // Leaves the first half of a package on the FTP server, as a cut upload
  // would.
  void CutFtpPackage(const char* name) const {
    const fs::path package = Ftp() / "207033/html/upd" / name;
    fs::resize_file(package, fs::file_size(package) / 2);
  }

  // The account's password, in the private file the program reads it from.
  static void WriteNetrc(const fs::path& home) {
    fs::create_directories(home);
    std::ofstream(home / ".netrc") << "machine 127.0.0.1 login fleet password demo-secret\n";
    fs::permissions(home / ".netrc", fs::perms::owner_read | fs::perms::owner_write);
  }

 private:
  static void Check(const std::optional<int>& status) {
    if (status != 0) throw std::runtime_error("kvpublish failed");
  }
  static std::string PemBody(const std::string& pem) {
    std::istringstream lines(pem);
    std::string body, line;
    while (std::getline(lines, line)) {
      if (line.find("-----") == std::string::npos) body += line;
    }
    return body;
  }
  fs::path Web() const { return root_ / "web"; }
  fs::path Ftp() const { return root_ / "ftp"; }

  fs::path root_ = testing::MakeTempDir("kv-app-servers");
  std::string public_key_;
  int http_port_ = 0;
  ChildGuard http_;
  std::unique_ptr<FtpTestServer> ftp_;
};

class UpdateEndToEndTest : public LauncherProgramTest {
 protected:
  void SetUp() override {
    LauncherProgramTest::SetUp();
    if (HasFatalFailure()) return;
    InstallClient(ClientFolder());
    std::ofstream(ClientFolder() / "_shell", std::ios::binary) << "shell file, version 1\n";
    servers_ = std::make_unique<UpdateServers>(work_);
    UpdateServers::WriteNetrc(Home());
    WriteSettings(servers_->Settings());
  }

  bool ClientIsVersion2() const {
    return ReadFile(ClientFolder() / "kv32.exe").find(kVersion2Marker) != std::string::npos;
  }
  std::string Shell() const { return ReadFile(ClientFolder() / "_shell"); }

  std::unique_ptr<UpdateServers> servers_;
};

TEST_F(UpdateEndToEndTest, AnsweringYesInstallsBothPackagesThenStartsTheClient) {
  if (!HasDefaultRoute()) GTEST_SKIP() << "the machine is offline: no update check";
  StartProgram({"/fleet", "two  blanks"});
  ASSERT_TRUE(BoxAppears("KORVANDEL\u2122 - Version Check"));
  PressKeys({"Return"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), (std::vector<std::string>{"/fleet", "two  blanks"}));
  EXPECT_TRUE(ClientIsVersion2());
  EXPECT_EQ(Shell(), "shell file, version 2\n");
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
  StartProgram({"/fleet"});
  ASSERT_TRUE(BoxAppears("KORVANDEL\u2122 - Version Check"));
  PressKeys({"Return"});
  EXPECT_EQ(ProgramExitStatus(), 0);
  EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), std::vector<std::string>{"/fleet"});
  EXPECT_TRUE(ClientIsVersion2());
  EXPECT_EQ(Shell(), "shell file, version 2\n");
  const std::string log = proxy.Log();
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(web.TlsPort())), std::string::npos)
      << log;
  for (const char* name : {"/cdn/upd/kv32.upd", "/cdn/upd/_shell.upd"}) {
    EXPECT_NE(web.AccessLog().find(std::to_string(web.TlsPort()) + " 200 \"-\" \"-\" "),
              std::string::npos);
    EXPECT_NE(web.AccessLog().find(name), std::string::npos) << name;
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
