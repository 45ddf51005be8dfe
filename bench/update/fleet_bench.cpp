// Many launchers updating at once from one server: from nginx over HTTPS
// and from the loopback FTP server, each client in a process of its own
// with its own drive. Prints, per road, the time until every client has
// its new program and the CPU time the server spent, side by side.
//   fleet_bench [clients=50] [megabytes=4]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/update/update_bench_setup.h"
#include "httpfile/internet_file.h"
#include "platform/curl/curl_internet.h"
#include "support/ftp_test_server.h"
#include "support/https_test_servers.h"

namespace kv::bench {
namespace {

// User and system CPU seconds a process has used.
double CpuSeconds(pid_t pid) {
  // Reads the process's status line from /proc, where user and system time are counted in clock
  // ticks since the process began.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The command name sits in parentheses and may itself hold spaces or a ')', so parsing starts
  // past the last ')' and the space after it, where field 3 (the state) begins.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long user = 0, system = 0;
  // Fields are numbered as in proc(5): 14 is user time and 15 is system time, so reading stops
  // once both are taken.
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stoll(field);
    if (index == 15) {
      system = std::stoll(field);
      break;
    }
  }
  // Ticks become seconds; for example, 180 user and 70 system ticks at 100 ticks per second give
  // 2.5 s.
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The launcher's update of the client package from the web folder `url`.
bool WebUpdate(const std::string& url, const std::string& ca, const std::string& public_key) {
  PosixFileSystem files;
  SharedState state;
  // The installer is told the main program at kTarget needs replacing, so InstallUpdates fetches
  // the package from `url`.
  state.client_exe_path = kTarget;
  state.need_main_update = true;
  CurlInternet internet;
  FakeMessagePump pump;
  InternetFile file(internet, files, pump);
  ZlibFileComponent zlib(files);
  FakeComponentHost host;
  host.internet_file = &file;
  host.zlib = &zlib;
  QuietProgressView progress;
  FakeMessageBoxes boxes;
  FakeCredentials credentials;
  OpensslCrypto crypto;
  UpdateSettings settings;
  settings.publisher_key = public_key;
  settings.package_url = url;
  settings.package_ca_file = ca;
  FakeMainModule main_module;
  UpdateInstaller installer(
      {state, progress, boxes, pump, host, files, crypto, credentials, main_module}, settings);
  installer.InstallUpdates();
  // An update counts as successful when the installer showed no message box.
  return boxes.shown.empty();
}

struct Figures {
  double seconds = 0;
  double server_cpu = 0;
  int failed = 0;
};

// Starts `clients` processes, each updating its own drive with `update`,
// and waits for all of them.
template <typename Update>
Figures RunFleet(const UpdateBenchSetup& setup, int clients, pid_t server, Update update) {
  // Each client gets a drive of its own holding a "version 1" program, so every update has
  // something to replace.
  std::vector<std::string> drives;
  for (int i = 0; i < clients; ++i) {
    const std::string drive = setup.root + "/client-" + std::to_string(i);
    const std::string folder = drive + "/program files/korvandel";
    // Both fleets use the same client folders, so anything left by the earlier fleet is cleared
    // first.
    std::filesystem::remove_all(drive);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/kv32.exe") << "version 1";
    drives.push_back(drive);
  }
  // The server's CPU is sampled around the fleet, so only the work done for these clients counts.
  const double cpu_before = CpuSeconds(server);
  // The clock starts after the drives are made, so preparing them is not timed.
  const auto started = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (const std::string& drive : drives) {
    const pid_t child = ::fork();
    // The child points the drive at its own folder, then ends with _exit, so it runs none of the
    // parent's exit handlers and flushes no copied stdio buffers.
    if (child == 0) {
      ::setenv("KORVANDEL_DRIVE_C", drive.c_str(), 1);
      ::_exit(update() ? 0 : 1);
    }
    children.push_back(child);
  }
  Figures figures;
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal also counts as failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++figures.failed;
  }
  // The time runs until the last child is reaped, that is, until every client has finished.
  figures.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  figures.server_cpu = CpuSeconds(server) - cpu_before;
  return figures;
}

}  // namespace
}  // namespace kv::bench

int main(int argc, char** argv) {
  using namespace kv::bench;
  const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
  const std::size_t megabytes = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 4;
  ::setenv("KV_SOURCE_DIR", KV_SOURCE_DIR_DEFAULT, 0);
  UpdateBenchSetup setup;
  setup.Publish(megabytes, Content::kProgramLike);
  kv::FtpTestServer::Options options(setup.server);
  options.user = kUser;
  options.password = kPassword;
  kv::FtpTestServer ftp(options);
  kv::testing::HttpsNginx web;
  std::filesystem::create_directories(web.Root() / "upd");
  std::filesystem::copy_file(setup.package, web.Root() / "upd/kv32.upd");

  // FTP goes first and HTTPS second; both servers stay up throughout, and each fleet measures only
  // its own server's process.
  const Figures over_ftp = RunFleet(setup, clients, ftp.Pid(), [&] {
    return LauncherUpdate(ftp.Port(), setup.keys.public_pem);
  });
  const Figures over_web = RunFleet(setup, clients, web.Pid(), [&] {
    return WebUpdate(web.HttpsUrl("/upd/"), web.Ca(), setup.keys.public_pem);
  });
  const auto package_mb =
      static_cast<double>(std::filesystem::file_size(setup.package)) / (1024.0 * 1024.0);
  std::printf("%d clients, package %.1f MB, one server on loopback\n", clients, package_mb);
  std::printf("%-26s %14s %14s %8s\n", "road", "all updated s", "server CPU s", "failed");
  std::printf("%-26s %14.2f %14.2f %8d\n", "FTP (pyftpdlib)", over_ftp.seconds,
              over_ftp.server_cpu, over_ftp.failed);
  std::printf("%-26s %14.2f %14.2f %8d\n", "HTTPS (nginx)", over_web.seconds,
              over_web.server_cpu, over_web.failed);
  std::printf("ratio FTP/HTTPS            %14.2f %14.2f\n", over_ftp.seconds / over_web.seconds,
              over_ftp.server_cpu / over_web.server_cpu);
  // The exit status is nonzero if any client on either road failed.
  return over_ftp.failed + over_web.failed == 0 ? 0 : 1;
}
