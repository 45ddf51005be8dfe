// Measures the launcher's own start-up cost on the path with nothing to
// update (updating switched off), side by side with a yardstick: a bare Qt
// program that shows a 460 x 300 window with a picture, starts the same
// client and quits. The three ways to start the client (directly, through
// the launcher, through the yardstick) take turns in every round, so a
// machine that slows down meanwhile slows all three alike.
//
// Prints medians of the time from exec to the client's start, of the whole
// run, of the CPU time and of the peak memory, the ratios launcher /
// yardstick with the target, the number of shared objects each loads and
// the machine's load around the runs.
//
// usage: launch_overhead_bench <KORVANDEL binary> [runs]
// Needs DISPLAY (both show a window) and writes its own drive folder and
// settings file in a temp folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/child_runs.h"
#include "bench/support/timing.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

using kv::bench::Median;
using kv::bench::NowNs;
using kv::bench::ReadStamp;
using kv::bench::SpawnOrExit;

constexpr double kTargetRatio = 1.10;

struct Run {
  double start_ms = 0;  // exec to client start
  double total_ms = 0;  // exec to exit
  double after_ms = 0;  // client start to exit
  double cpu_ms = 0;    // user+system CPU of the measured process
  double peak_mib = 0;  // its peak resident memory
};

double CpuMs(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// How long a client may take to write its stamp.
constexpr std::chrono::seconds kStampLimit{20};

Run RunOnce(const std::vector<std::string>& command, const fs::path& stamp) {
  fs::remove(stamp);
  const long long begin = NowNs();
  const pid_t pid = SpawnOrExit(command, environ);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const long long ended = NowNs();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", command[0].c_str(), status);
    std::exit(1);
  }
  const long long started = ReadStamp(stamp, kStampLimit);
  Run run;
  run.start_ms = static_cast<double>(started - begin) / 1e6;
  run.total_ms = static_cast<double>(ended - begin) / 1e6;
  run.after_ms = static_cast<double>(ended - started) / 1e6;
  run.cpu_ms = CpuMs(usage);
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

// How many shared objects the program loads in one run, counted by the
// dynamic loader itself (libraries it links and those opened later).
int SharedObjectsLoaded(const std::vector<std::string>& command, const fs::path& work,
                        const std::string& name, const fs::path& stamp) {
  const fs::path log = work / ("ld-" + name);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back("LD_DEBUG=files");
  env_text.push_back("LD_DEBUG_OUTPUT=" + log.string());
  std::vector<char*> env;
  for (std::string& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);

  fs::remove(stamp);
  const pid_t pid = SpawnOrExit(command, env.data());
  int status = 0;
  waitpid(pid, &status, 0);
  ReadStamp(stamp, kStampLimit);
  std::ifstream in(log.string() + "." + std::to_string(pid));
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("generating link map") != std::string::npos) ++count;
  }
  return count;
}

// The machine's load over the last minute: figures taken on a busy
// machine are read with it.
double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct Series {
  std::vector<double> start, total, after, cpu, peak;
  void Add(const Run& run) {
    start.push_back(run.start_ms);
    total.push_back(run.total_ms);
    after.push_back(run.after_ms);
    cpu.push_back(run.cpu_ms);
    peak.push_back(run.peak_mib);
  }
};

void PrintRow(const char* what, const char* unit, const std::vector<double>& launcher,
              const std::vector<double>& bare, bool with_target) {
  const double l = Median(launcher), b = Median(bare);
  std::printf("%-26s %9.2f %-3s %9.2f %-3s %6.2fx", what, l, unit, b, unit, l / b);
  if (with_target) std::printf("  (target <= %.2fx: %s)", kTargetRatio, l / b <= kTargetRatio ? "met" : "NOT met");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <KORVANDEL binary> [runs]\n", argv[0]);
    return 2;
  }
  const std::string launcher = fs::absolute(argv[1]).string();
  const int runs = std::max(argc > 2 ? std::atoi(argv[2]) : 31, 1);

  const fs::path work = fs::temp_directory_path() / ("kv-launch-bench-" + std::to_string(getpid()));
  const fs::path folder = work / "drive_c" / "Program Files" / "KORVANDEL";
  fs::create_directories(folder);
  const std::string client = (folder / "kv32.exe").string();
  fs::copy_file(KV_STAMP_CLIENT, client, fs::copy_options::overwrite_existing);
  std::ofstream(work / "registry.reg")
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n"
         "\"AutoUpdate\"=\"0\"\n";
  const fs::path stamp = work / "stamp";
  setenv("KORVANDEL_DRIVE_C", (work / "drive_c").c_str(), 1);
  setenv("KORVANDEL_REGISTRY_FILE", (work / "registry.reg").c_str(), 1);
  setenv("KV_STAMP_FILE", stamp.c_str(), 1);

  const std::vector<std::string> direct_command{client};
  const std::vector<std::string> launcher_command{launcher};
  const std::vector<std::string> bare_command{KV_BARE_QT_LAUNCHER, KV_BENCH_PICTURE, client};

  const double load_before = LoadAverage();
  // Warm the caches once for each.
  RunOnce(launcher_command, stamp);
  RunOnce(bare_command, stamp);

  Series direct, through, bare;
  for (int i = 0; i < runs; ++i) {
    // Rotate the order so none of the three always follows the same one.
    for (int turn = 0; turn < 3; ++turn) {
      switch ((i + turn) % 3) {
        case 0: direct.Add(RunOnce(direct_command, stamp)); break;
        case 1: through.Add(RunOnce(launcher_command, stamp)); break;
        default: bare.Add(RunOnce(bare_command, stamp)); break;
      }
    }
  }
  const int launcher_objects = SharedObjectsLoaded(launcher_command, work, "launcher", stamp);
  const int bare_objects = SharedObjectsLoaded(bare_command, work, "bare", stamp);
  fs::remove_all(work);

  std::printf("runs: %d of each, interleaved; nothing to update; load %.2f before, %.2f after\n",
              runs, load_before, LoadAverage());
  std::printf("%-26s %13s %13s %7s\n", "(medians)", "launcher", "bare Qt", "ratio");
  PrintRow("exec to client start", "ms", through.start, bare.start, true);
  PrintRow("whole run", "ms", through.total, bare.total, true);
  PrintRow("CPU time", "ms", through.cpu, bare.cpu, false);
  PrintRow("peak memory", "MiB", through.peak, bare.peak, false);
  std::printf("%-26s %9d     %9d     %6.2fx\n", "shared objects loaded", launcher_objects,
              bare_objects, static_cast<double>(launcher_objects) / bare_objects);
  const double d = Median(direct.start), t = Median(through.start);
  std::printf("client started directly:        %8.2f ms (median)\n", d);
  std::printf("added by the launcher:          %8.2f ms\n", t - d);
  std::printf("launcher alive after the start: %8.2f ms (median)\n", Median(through.after));
  return 0;
}
