// Probe latency and download throughput of InternetFile on loopback,
// against the curl command line on the same nginx, and the peak memory
// of a download for two file sizes.
//
//   internet_file_bench [--size-mb N] [--probes N]
//
// N defaults to 100 MB and 200 probe pairs. The memory figures come from
// child processes (the peak resident size of a whole process).

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/timing.h"
#include "httpfile/internet_file.h"
#include "platform/curl/curl_internet.h"
#include "platform/message_pump.h"
#include "platform/posix_fs/posix_file_system.h"
#include "support/http_test_server.h"

namespace {

using kv::bench::Clock;
using kv::bench::SecondsSince;

// Counts how often InternetFile yields to the pump; no messages are handled.
class IdlePump : public kv::MessagePump {
 public:
  void PumpMessages() override { ++pumps; }
  long pumps = 0;
};

// Records progress calls and completion. Download reads complete to judge success and events for
// the printed count; last keeps the latest reported byte count.
class CountingHost : public kv::InternetFileHost {
 public:
  void DownloadProgress(std::int32_t lBytesRead) override {
    ++events;
    last = lBytesRead;
  }
  void DownloadComplete() override { complete = true; }
  long events = 0;
  std::int32_t last = 0;
  bool complete = false;
};

// One StartDownload of `url` into `local`; false when it did not complete.
bool Download(const std::string& url, const std::string& local, long* events = nullptr) {
  // Each call builds its own curl backend, file system, pump and host, so no timed download reuses
  // objects from an earlier one.
  kv::CurlInternet internet;
  kv::PosixFileSystem files;
  IdlePump pump;
  CountingHost host;
  kv::InternetFile file(internet, files, pump);
  file.SetHost(&host);
  file.SetURL(url);
  file.SetLocalFile(local);
  // Success is read afterwards from the host's completion flag, not from a return value of
  // StartDownload.
  file.StartDownload();
  if (events != nullptr) *events = host.events;
  return host.complete;
}

// Runs this program as a child that downloads once; returns its peak
// resident size in KiB.
long ChildPeakKiB(const char* self, const std::string& url, const std::string& local) {
  // The child reruns this binary with --child-download, so its peak holds only one download; wait4
  // collects the child's resource usage.
  const pid_t pid = kv::testing::Spawn({self, "--child-download", url, local}, nullptr);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  // A child that crashed or exited nonzero gives -1 instead of a peak.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// Times a shell command from before popen to after pclose, so the figure includes process start;
// output, when given, receives everything the command printed.
double RunShell(const std::string& command, std::string* output = nullptr) {
  const auto start = Clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (pipe != nullptr) pclose(pipe);
  if (output != nullptr) *output = text;
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode for ChildPeakKiB: the exit status is 0 only when the download completed.
  if (argc == 4 && std::strcmp(argv[1], "--child-download") == 0) {
    return Download(argv[2], argv[3]) ? 0 : 1;
  }
  long size_mb = 100;
  int probe_pairs = 200;
  // Options are name-value pairs: the condition i + 1 < argc drops a trailing name with no value,
  // and unknown names are skipped.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size-mb") == 0) size_mb = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--probes") == 0) probe_pairs = std::atoi(argv[i + 1]);
  }
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  if (!kv::testing::NginxServer::Available()) {
    std::fprintf(stderr, "nginx is needed: %s\n", kv::testing::NginxServer::kBinary);
    return 2;
  }
  kv::testing::NginxServer nginx;
  const auto work = kv::testing::MakeTempDir("kv-ifile-bench");
  // Example: size 100 gives big = 104857600 and small = 10485760; max keeps small at 1 byte when
  // big / 10 is 0.
  const std::size_t big = static_cast<std::size_t>(size_mb) * 1024 * 1024;
  const std::size_t small = std::max<std::size_t>(big / 10, 1);
  {
    const std::string chunk = kv::testing::Pattern(0, 1024 * 1024);
    FILE* out = std::fopen((nginx.Root() / "big.bin").c_str(), "wb");
    // min trims the last write, so the file has exactly big bytes.
    for (std::size_t done = 0; done < big; done += chunk.size()) {
      std::fwrite(chunk.data(), 1, std::min(chunk.size(), big - done), out);
    }
    std::fclose(out);
    // small.bin is the first small bytes of big.bin, copied and then truncated.
    std::filesystem::copy_file(nginx.Root() / "big.bin", nginx.Root() / "small.bin");
    std::filesystem::resize_file(nginx.Root() / "small.bin", small);
    kv::testing::WriteWholeFile(nginx.Root() / "kv32.upd", std::string(4000, 'k'));
    kv::testing::WriteWholeFile(nginx.Root() / "_shell.upd", std::string(3000, 's'));
  }

  // Probes: two per round on one fresh instance, as the update check makes
  // them, against curl's own timing of the same two HEAD requests.
  double ours = 0;
  {
    kv::CurlInternet internet;
    kv::PosixFileSystem files;
    IdlePump pump;
    const auto start = Clock::now();
    for (int i = 0; i < probe_pairs; ++i) {
      kv::InternetFile file(internet, files, pump);
      for (const char* name : {"/kv32.upd", "/_shell.upd"}) {
        file.SetURL(nginx.HostText() + name);
        file.RequestInformation();
        // A missing file or non-positive size ends the run with status 1, so no failed probe is
        // timed.
        if (!file.FileExists() || file.FileSize() <= 0) {
          std::fprintf(stderr, "probe failed\n");
          return 1;
        }
      }
    }
    ours = SecondsSince(start) / probe_pairs;
  }
  // Each curl round starts a process, so rounds are capped at 50 and held at least 1: 200 pairs
  // give 50 rounds.
  const int curl_rounds = std::max(1, std::min(probe_pairs, 50));
  double curl_inner = 0;
  double curl_wall = 0;
  // -w prints time_total once per URL, giving the two numbers sscanf reads. curl_inner sums curl's
  // own times; curl_wall includes process start.
  const std::string curl_probe = "curl -s --http1.0 -I -o /dev/null -w '%{time_total}\\n' " +
                                 nginx.Url("kv32.upd") + " " + nginx.Url("_shell.upd");
  for (int i = 0; i < curl_rounds; ++i) {
    std::string times;
    curl_wall += RunShell(curl_probe, &times);
    double first = 0;
    double second = 0;
    std::sscanf(times.c_str(), "%lf %lf", &first, &second);
    curl_inner += first + second;
  }
  curl_inner /= curl_rounds;
  curl_wall /= curl_rounds;
  std::printf(
      "probe pair: ours %.3f ms, curl -I %.3f ms (its own timing; %.3f ms with process "
      "start)\n",
      ours * 1e3, curl_inner * 1e3, curl_wall * 1e3);
  std::printf("probe ratio ours/curl: %.2f (target <= 1.5)\n", ours / curl_inner);

  // Download throughput: best of three each.
  const std::string local = (work / "big.bin").string();
  // Starting at 1e9 seconds makes the first run the best so far.
  double best_ours = 1e9;
  double best_curl = 1e9;
  long events = 0;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    // A run counts only if it completed with exactly big bytes. events ends up holding the last
    // run's progress count.
    if (!Download(nginx.Url("big.bin"), local, &events) ||
        std::filesystem::file_size(local) != big) {
      std::fprintf(stderr, "download failed\n");
      return 1;
    }
    best_ours = std::min(best_ours, SecondsSince(start));
    // Removed between runs so each tool writes a new file rather than over the previous one.
    std::filesystem::remove(local);
    best_curl = std::min(best_curl, RunShell("curl -s -o " + local + " " + nginx.Url("big.bin")));
    std::filesystem::remove(local);
  }
  const double mib = static_cast<double>(big) / (1024 * 1024);
  std::printf("download %ld MiB: ours %.0f MiB/s (%ld progress events), curl -o %.0f MiB/s\n",
              size_mb, mib / best_ours, events, mib / best_curl);
  // best_curl / best_ours equals our throughput over curl's, so a value above 1 means faster than
  // curl.
  std::printf("download ratio ours/curl: %.2f (target >= 0.5)\n", best_curl / best_ours);

  // Measured in separate children after the timed runs, so the parent's own memory is not counted.
  // Both children use local as their target.
  const long peak_small = ChildPeakKiB(argv[0], nginx.Url("small.bin"), local);
  const long peak_big = ChildPeakKiB(argv[0], nginx.Url("big.bin"), local);
  std::printf("peak memory: %.1f MiB file %ld KiB, %.1f MiB file %ld KiB\n",
              static_cast<double>(small) / (1024 * 1024), peak_small, mib, peak_big);
  std::filesystem::remove_all(work);
  return 0;
}
