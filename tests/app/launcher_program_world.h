#ifndef KV_TESTS_APP_LAUNCHER_PROGRAM_WORLD_H_
#define KV_TESTS_APP_LAUNCHER_PROGRAM_WORLD_H_

// The world the real KORVANDEL program runs in for the end-to-end tests: a
// private display, a drive folder, a home and a settings file, and update
// servers on loopback.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.h"
#include "app/message_box_finder.h"
#include "platform/x11/private_display.h"
#include "support/ftp_test_server.h"
#include "support/http_route_text.h"
#include "support/http_test_server.h"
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
  fs::path MachineSettingsFile() const {
    return work_.Path() / "etc-xdg" / "KORVANDEL" / "registry.reg";
  }
  fs::path RunLogFile() const { return Home() / ".local/state/KORVANDEL/KORVANDEL.log"; }

  std::string RunLogText() const {
    std::ifstream in(RunLogFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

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
            {"XDG_STATE_HOME", (Home() / ".local/state").string()},
            // The machine's settings: none unless a test writes them.
            {"XDG_CONFIG_DIRS", (work_.Path() / "etc-xdg").string()},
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


// What serves the packages: by default a plain web server and a
// well-behaved FTP server.
struct UpdateServerKinds {
  // A scripted web server whose HEAD answers the test writes (SetHead);
  // it starts with each package's true size and a fixed date.
  bool scripted_web = false;
  // A misbehaving FTP server ("endless", "trickle", "stall"), or none.
  std::string hostile_ftp;
  double trickle_rate = 2;     // bytes a second
  long long trickle_head = 0;  // bytes sent at once before the trickle
  // The well-behaved FTP server's rate (bytes a second; 0: full speed).
  int ftp_rate = 0;
};

// Version 2 of both packages, signed, on a web server (for the probes)
// and an FTP server (for the downloads) on loopback.
class UpdateServers {
 public:
  static constexpr char kFixedDate[] = "Wed, 01 Jan 2025 10:20:30 GMT";

  explicit UpdateServers(const TempFolder& work, UpdateServerKinds kinds = {}) : kinds_(kinds) {
    const fs::path keys = work.Path() / "keys";
    fs::create_directories(keys);
    fs::create_directories(Web() / "upd");
    fs::create_directories(Ftp() / "207033/html/upd");
    const std::string private_key = (keys / "private.pem").string();
    const std::string public_key = (keys / "public.pem").string();
    Check(RunTool({KVPUBLISH_PROGRAM, "keygen", private_key, public_key}, {}));
    CopyProgram(KV32_SAMPLE, work.Path() / "kv32-v2.exe", kVersion2Marker);
    std::ofstream(work.Path() / "shell-v2", std::ios::binary) << "shell file, version 2\n";
    Check(RunTool({KVPUBLISH_PROGRAM, "pack", "--force", work / "kv32-v2.exe", "kv32.exe", private_key,
                   (Web() / "upd/kv32.upd").string()},
                  {}));
    Check(RunTool({KVPUBLISH_PROGRAM, "pack", "--force", work / "shell-v2", "_shell", private_key,
                   (Web() / "upd/_shell.upd").string()},
                  {}));
    for (const char* name : {"kv32.upd", "_shell.upd"}) {
      fs::copy_file(Web() / "upd" / name, Ftp() / "207033/html/upd" / name);
    }
    public_key_ = PemBody(ReadFile(public_key));

    if (kinds.scripted_web) {
      scripted_ = std::make_unique<testing::ScriptedHttpServer>();
      http_port_ = scripted_->Port();
      for (const char* name : {"kv32.upd", "_shell.upd"}) {
        SetHead(name, std::to_string(fs::file_size(Web() / "upd" / name)), kFixedDate);
      }
    } else {
      http_port_ = testing::FreeLoopbackPort();
      http_.Reset(SpawnChild({"/usr/bin/python3", "-m", "http.server", std::to_string(http_port_),
                              "--bind", "127.0.0.1", "--directory", Web().string()},
                             {}));
      if (!testing::WaitForPort(http_port_, std::chrono::seconds(60))) {
        throw std::runtime_error("the web server did not start");
      }
    }
    if (!kinds.hostile_ftp.empty()) {
      HostileFtpServer::Options options;
      options.root = Ftp().string();
      options.mode = kinds.hostile_ftp;
      options.rate = kinds.trickle_rate;
      options.head = kinds.trickle_head;
      options.log = FtpLog().string();
      ftp_ = std::make_unique<HostileFtpServer>(options);
    } else {
      FtpTestServer::Options options(Ftp().string());
      options.user = "fleet";
      options.password = "demo-secret";
      options.log = FtpLog().string();
      options.rate = kinds.ftp_rate;
      ftp_ = std::make_unique<FtpTestServer>(options);
    }
  }

  // What the scripted web server's HEAD answer for a package says.
  void SetHead(const std::string& package, const std::string& content_length,
               const std::string& last_modified) {
    scripted_->Route("upd_" + package,
                     "{\"head\": " +
                         testing::JsonText("HTTP/1.1 200 OK\r\nContent-Length: " + content_length +
                                           "\r\nLast-Modified: " + last_modified + "\r\n\r\n") +
                         "}");
  }

  std::uintmax_t PackageSize(const std::string& package) const {
    return fs::file_size(Ftp() / "207033/html/upd" / package);
  }

  // How many times the FTP server was asked for a package.
  int Retrieves(const std::string& package) const {
    std::istringstream log(ReadFile(FtpLog()));
    int count = 0;
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("RETR /207033/html/upd/" + package + " ", 0) == 0) ++count;
    }
    return count;
  }

  // The client package signed by a publisher the program does not trust.
  void SignClientPackageWithAForeignKey(const TempFolder& work) const {
    const fs::path keys = work.Path() / "foreign-keys";
    fs::create_directories(keys);
    Check(RunTool({KVPUBLISH_PROGRAM, "keygen", (keys / "private.pem").string(),
                   (keys / "public.pem").string()},
                  {}));
    // Over the publisher's package already in place.
    Check(RunTool({KVPUBLISH_PROGRAM, "pack", "--force", work / "kv32-v2.exe", "kv32.exe",
                   (keys / "private.pem").string(), (Ftp() / "207033/html/upd/kv32.upd").string()},
                  {}));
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
    for (const char* name : {"kv32.upd", "_shell.upd"}) {
      fs::copy_file(Web() / "upd" / name, folder / name);
    }
  }

  // The client's release 2000, as its full package on both servers and as
  // a delta on the FTP server from release 1000, whose package is
  // `installed_package`.
  void PublishClientDelta(const TempFolder& work, const fs::path& installed_package) const {
    const std::string key = work / "keys/private.pem";
    for (const fs::path& place : {Web() / "upd/kv32.upd", Ftp() / "207033/html/upd/kv32.upd"}) {
      Check(RunTool({KVPUBLISH_PROGRAM, "pack", "--force", "--release", "2000",
                     work / "kv32-v2.exe", "kv32.exe", key, place.string()},
                    {}));
    }
    Check(RunTool({KVPUBLISH_PROGRAM, "delta", "--release", "2000", installed_package.string(),
                   work / "kv32-v2.exe", "kv32.exe", key,
                   (Ftp() / "207033/html/upd/kv32.upd.from-1000").string()},
                  {}));
  }

  // The package of `file` as release `release`, signed by this publisher.
  void PackAs(const TempFolder& work, const fs::path& file, const std::string& release,
              const fs::path& package) const {
    Check(RunTool({KVPUBLISH_PROGRAM, "pack", "--force", "--release", release, file.string(),
                   "kv32.exe", work / "keys/private.pem", package.string()},
                  {}));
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
  fs::path FtpLog() const { return root_ / "ftp.log"; }

  UpdateServerKinds kinds_;
  fs::path root_ = testing::MakeTempDir("kv-app-servers");
  std::unique_ptr<testing::ScriptedHttpServer> scripted_;
  std::string public_key_;
  int http_port_ = 0;
  ChildGuard http_;
  std::unique_ptr<FtpTestServer> ftp_;
};

class UpdateEndToEndTest : public LauncherProgramTest {
 protected:
  void SetUp() override { SetUpWith({}); }
  void SetUpWith(const UpdateServerKinds& kinds) {
    LauncherProgramTest::SetUp();
    if (HasFatalFailure()) return;
    InstallClient(ClientFolder());
    std::ofstream(ClientFolder() / "_shell", std::ios::binary) << "shell file, version 1\n";
    servers_ = std::make_unique<UpdateServers>(work_, kinds);
    UpdateServers::WriteNetrc(Home());
    WriteSettings(servers_->Settings());
  }

  bool ClientIsVersion2() const {
    return ReadFile(ClientFolder() / "kv32.exe").find(kVersion2Marker) != std::string::npos;
  }
  std::string Shell() const { return ReadFile(ClientFolder() / "_shell"); }

  // Starts the program with `arguments`, answers its question Yes and
  // expects both files updated and the client started with the arguments.
  void RunAnsweringYesExpectingVersion2(const std::vector<std::string>& arguments) {
    StartProgram(arguments);
    ASSERT_TRUE(BoxAppears("KORVANDEL\u2122 - Version Check"));
    PressKeys({"Return"});
    EXPECT_EQ(ProgramExitStatus(), 0);
    EXPECT_EQ(ClientArguments(ArgsFile(), kClientLimitMs), arguments);
    EXPECT_TRUE(ClientIsVersion2());
    EXPECT_EQ(Shell(), "shell file, version 2\n");
  }

  std::unique_ptr<UpdateServers> servers_;
};

}  // namespace
}  // namespace kv

#endif  // KV_TESTS_APP_LAUNCHER_PROGRAM_WORLD_H_
