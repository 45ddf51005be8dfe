// Measures what the launcher adds between its exec and the client's start
// on the path with nothing to update (updating switched off), against
// starting the client directly. Prints medians over repeated runs, the
// launcher's CPU time, and how long it lived after the client started.
//
// usage: launch_overhead_bench <KORVANDEL binary> [runs]
// Needs DISPLAY (the launcher shows its window) and writes its own drive
// folder and settings file in a temp folder.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
  double start_ms;  // exec to client start
  double after_ms;  // client start to launcher exit
  double cpu_ms;    // launcher user+system CPU
};

Run RunOnce(const std::string& program, const fs::path& stamp) {
  fs::remove(stamp);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const long long begin = NowNs();
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("spawn");
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const long long ended = NowNs();
  long long started = 0;
  for (int i = 0; i < 2000 && started == 0; ++i) {
    std::ifstream in(stamp);
    if (!(in >> started)) {
      started = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  return {static_cast<double>(started - begin) / 1e6, static_cast<double>(ended - started) / 1e6,
          cpu};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <KORVANDEL binary> [runs]\n", argv[0]);
    return 2;
  }
  const std::string launcher = fs::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 21;

  const fs::path work = fs::temp_directory_path() / ("kv-launch-bench-" + std::to_string(getpid()));
  const fs::path folder = work / "drive_c" / "Program Files" / "KORVANDEL";
  fs::create_directories(folder);
  fs::copy_file(KV_STAMP_CLIENT, folder / "kv32.exe", fs::copy_options::overwrite_existing);
  std::ofstream(work / "registry.reg")
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n"
         "\"AutoUpdate\"=\"0\"\n";
  const fs::path stamp = work / "stamp";
  setenv("KORVANDEL_DRIVE_C", (work / "drive_c").c_str(), 1);
  setenv("KORVANDEL_REGISTRY_FILE", (work / "registry.reg").c_str(), 1);
  setenv("KV_STAMP_FILE", stamp.c_str(), 1);

  std::vector<double> direct, through, after, cpu;
  RunOnce(launcher, stamp);  // warm the caches once
  for (int i = 0; i < runs; ++i) {
    direct.push_back(RunOnce((folder / "kv32.exe").string(), stamp).start_ms);
    const Run run = RunOnce(launcher, stamp);
    through.push_back(run.start_ms);
    after.push_back(run.after_ms);
    cpu.push_back(run.cpu_ms);
  }
  fs::remove_all(work);

  const double d = Median(direct), t = Median(through);
  std::printf("runs: %d\n", runs);
  std::printf("client started directly:        %8.2f ms (median)\n", d);
  std::printf("client started via launcher:    %8.2f ms (median)\n", t);
  std::printf("added by the launcher:          %8.2f ms (target < 100 ms)\n", t - d);
  std::printf("ratio launcher/direct:          %8.1fx\n", t / d);
  std::printf("launcher alive after the start: %8.2f ms (median)\n", Median(after));
  std::printf("launcher CPU time per run:      %8.2f ms (median)\n", Median(cpu));
  return 0;
}
