// update_bench: one full update of the client program over loopback FTP
// (connect and log in, download, unpack, verify, replace) by the launcher's
// parts, against stock tools doing the same work (curl, python's zlib,
// sha256sum + openssl dgst -verify, sync, mv), alternating, median of each.
// Then the launcher's peak memory for a small and a large package, each in
// a fresh process.
//   update_bench [size-MB=50] [runs=5] [small-MB=10] [large-MB=200]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/update/update_bench_setup.h"
#include "support/ftp_test_server.h"

namespace kv {
namespace {

using bench::Clock;
using bench::Content;
using bench::kPassword;
using bench::kUser;
using bench::LauncherUpdate;
using bench::Median;
using bench::ReadWholeFile;
using bench::SecondsSince;
using bench::UpdateBenchSetup;

// Child mode: one update, then the peak resident size in kB on stdout.
int PeakChild(int port, const std::string& key_file) {
  if (!LauncherUpdate(port, ReadWholeFile(key_file))) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

long PeakOf(const UpdateBenchSetup& bench, int port, const char* self) {
  const std::string command =
      std::string(self) + " --peak " + std::to_string(port) + " " + bench.root + "/public.pem";
  FILE* pipe = ::popen(command.c_str(), "r");
  long kilobytes = -1;
  if (pipe == nullptr || std::fscanf(pipe, "%ld", &kilobytes) != 1) kilobytes = -1;
  if (pipe != nullptr) ::pclose(pipe);
  return kilobytes;
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak") return PeakChild(std::atoi(argv[2]), argv[3]);
  const std::size_t size_mb = argc > 1 ? std::stoul(argv[1]) : 50;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::size_t small_mb = argc > 3 ? std::stoul(argv[3]) : 10;
  const std::size_t large_mb = argc > 4 ? std::stoul(argv[4]) : 200;

  UpdateBenchSetup bench;
  const std::string netrc = bench.root + "/netrc";
  std::ofstream(netrc) << "machine 127.0.0.1 login " << kUser << " password " << kPassword << "\n";
  ::chmod(netrc.c_str(), 0600);

  FtpTestServer::Options options(bench.server);
  options.user = kUser;
  options.password = kPassword;
  FtpTestServer server(options);
  const int port = server.Port();

  std::printf("packing a %zu MB client program...\n", size_mb);
  bench.Publish(size_mb, Content::kProgramLike);
  const auto package_size = std::filesystem::file_size(bench.package);
  std::printf("package: %.1f MB\n", static_cast<double>(package_size) / 1e6);

  const std::string stock =
      std::string(KV_SOURCE_DIR) +
      "/bench/update/stock_update.sh ftp://127.0.0.1:" + std::to_string(port) +
      "/%2F207033/html/upd/kv32.upd " + netrc + " '" + bench.folder + "/kv32.upd' '" +
      bench.folder + "/kv32.exe' " + bench.root + "/public.pem";
  std::vector<double> ours, theirs;
  for (int run = 0; run < runs + 1; ++run) {  // the first round warms the caches
    bench.ResetTarget();
    auto start = Clock::now();
    if (!LauncherUpdate(port, bench.keys.public_pem)) {
      std::fprintf(stderr, "the launcher's update failed\n");
      return 1;
    }
    const double ours_s = SecondsSince(start);
    if (std::filesystem::file_size(bench.folder + "/kv32.exe") != size_mb << 20) return 1;

    bench.ResetTarget();
    start = Clock::now();
    if (std::system(("bash " + stock).c_str()) != 0) {
      std::fprintf(stderr, "the stock pipeline failed\n");
      return 1;
    }
    const double theirs_s = SecondsSince(start);
    if (std::filesystem::file_size(bench.folder + "/kv32.exe") != size_mb << 20) return 1;
    if (run > 0) {
      ours.push_back(ours_s);
      theirs.push_back(theirs_s);
    }
  }
  const double ours_median = Median(ours);
  const double theirs_median = Median(theirs);
  std::printf(
      "full update of %zu MB, median of %d: launcher %.3f s, stock pipeline %.3f s, "
      "ratio %.2f\n",
      size_mb, runs, ours_median, theirs_median, ours_median / theirs_median);

  for (const std::size_t megabytes : {small_mb, large_mb}) {
    bench.Publish(megabytes, Content::kProgramLike);
    bench.ResetTarget();
    std::printf("peak memory, %zu MB client program: %ld kB\n", megabytes,
                PeakOf(bench, port, argv[0]));
  }
  return 0;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) { return kv::Main(argc, argv); }
