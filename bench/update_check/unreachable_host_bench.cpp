// How long an update host that cannot be reached holds back the client's
// start: the time from the launcher's exec to the client's start with
// updating on and the update host dead (SYNs dropped), refusing, without a
// route, or accepting and never answering, side by side with a healthy
// update server on loopback that has nothing new (the yardstick). The cases
// take turns in every round. Prints medians, the ratio to the yardstick and
// whether each stays within the 3 s the client may be held back.
//
// usage: unreachable_host_bench <KORVANDEL binary> [runs]
// Needs DISPLAY and an IPv4 default route (the launcher checks for updates
// only when online); writes its own drive folder and settings in a temp
// folder.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/child_runs.h"
#include "bench/support/timing.h"
#include "support/dead_hosts.h"
#include "support/http_test_server.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

using kv::bench::Median;
using kv::bench::NowNs;
using kv::bench::ReadStamp;
using kv::bench::SpawnOrExit;

constexpr double kBudgetMs = 3000;

// How long a client may take to write its stamp.
constexpr std::chrono::seconds kStampLimit{60};

// Accepts every connection and never sends a byte.
class SilentServer {
 public:
  SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener_, 16);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection >= 0) held_.push_back(connection);
      }
    });
  }
  ~SilentServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    for (const int connection : held_) ::close(connection);
    ::close(listener_);
  }
  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> held_;
  std::thread thread_;
};

struct Case {
  const char* name;
  std::string host;  // ServerHost setting
  int port;          // HttpPort setting
  std::vector<double> start_ms;
};

void WriteSettings(const fs::path& file, const Case& c) {
  std::ofstream(file) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n"
                         "\"AutoUpdate\"=\"1\"\n\n"
                         "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\n"
                      << "\"ServerHost\"=\"" << c.host << "\"\n"
                      << "\"HttpPort\"=\"" << c.port << "\"\n";
}

double RunOnce(const std::string& launcher, const fs::path& stamp) {
  fs::remove(stamp);
  const long long begin = NowNs();
  const pid_t pid = SpawnOrExit({launcher}, environ);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the launcher failed (status %d)\n", status);
    std::exit(1);
  }
  return static_cast<double>(ReadStamp(stamp, kStampLimit) - begin) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <KORVANDEL binary> [runs]\n", argv[0]);
    return 2;
  }
  const std::string launcher = fs::absolute(argv[1]).string();
  const int runs = std::max(argc > 2 ? std::atoi(argv[2]) : 5, 1);

  const fs::path work = kv::testing::MakeTempDir("kv-unreachable-bench");
  const fs::path folder = work / "drive_c" / "Program Files" / "KORVANDEL";
  fs::create_directories(folder);
  fs::copy_file(KV_STAMP_CLIENT, folder / "kv32.exe", fs::copy_options::overwrite_existing);
  // The healthy server has the very packages the machine holds: nothing to
  // update, no question.
  const fs::path web = work / "web";
  fs::create_directories(web / "upd");
  for (const char* name : {"kv32.upd", "_shell.upd"}) {
    std::ofstream(web / "upd" / name) << "installed package";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // local copies a minute-tick later
  for (const char* name : {"kv32.upd", "_shell.upd"}) {
    std::ofstream(folder / name) << "installed package";
  }
  const int http_port = kv::testing::FreeLoopbackPort();
  const pid_t http = kv::testing::Spawn({"/usr/bin/python3", "-m", "http.server",
                                         std::to_string(http_port), "--bind", "127.0.0.1",
                                         "--directory", web.string()},
                                        nullptr);
  if (!kv::testing::WaitForPort(http_port, std::chrono::seconds(10))) {
    std::fprintf(stderr, "the web server did not start\n");
    return 1;
  }
  kv::testing::SynDroppingPort dead;
  SilentServer silent;
  const fs::path stamp = work / "stamp";
  const fs::path settings = work / "registry.reg";
  setenv("KORVANDEL_DRIVE_C", (work / "drive_c").c_str(), 1);
  setenv("KORVANDEL_REGISTRY_FILE", settings.c_str(), 1);
  setenv("KV_STAMP_FILE", stamp.c_str(), 1);

  std::vector<Case> cases = {
      {"healthy server, nothing new", "127.0.0.1", http_port, {}},
      {"dead host (SYNs dropped)", "127.0.0.1", dead.Port(), {}},
      {"host refuses", "127.0.0.1", kv::testing::FreeLoopbackPort(), {}},
      {"no route to host", "[2001:db8::1]", 80, {}},
      {"accepts, never answers", "127.0.0.1", silent.Port(), {}},
  };
  WriteSettings(settings, cases[0]);
  RunOnce(launcher, stamp);  // warm the caches
  for (int i = 0; i < runs; ++i) {
    for (std::size_t turn = 0; turn < cases.size(); ++turn) {
      Case& c = cases[(i + turn) % cases.size()];
      WriteSettings(settings, c);
      c.start_ms.push_back(RunOnce(launcher, stamp));
    }
  }
  kv::testing::StopProcess(http);
  fs::remove_all(work);

  const double yardstick = Median(cases[0].start_ms);
  std::printf("runs: %d of each, interleaved; exec of the launcher to the client's start\n", runs);
  std::printf("%-30s %12s %8s  %s\n", "(medians)", "start", "ratio", "within 3 s");
  for (const Case& c : cases) {
    const double median = Median(c.start_ms);
    const double worst = *std::max_element(c.start_ms.begin(), c.start_ms.end());
    std::printf("%-30s %9.0f ms %7.2fx  %s (slowest %.0f ms)\n", c.name, median,
                median / yardstick, worst <= kBudgetMs ? "yes" : "NO", worst);
  }
  return 0;
}
