// resume_bench: the bytes an interrupted update costs the second run.
// A package is published on a loopback FTP server; the yardstick is a full
// update from nothing. Then a first run whose transfer the server ends at
// 80 % (with a completion reply, as a dropped link can look), and a second
// run that continues it. Prints the bytes the server sent to each run,
// their ratio and the time ratio, medians over the runs.
//   resume_bench [package-MB=50] [runs=3] [cut-percent=80]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/update/update_bench_setup.h"
#include "package/package_header.h"
#include "support/ftp_test_server.h"

namespace kv {
namespace {

using bench::Clock;
using bench::Content;
using bench::kPassword;
using bench::kUser;
using bench::Median;
using bench::SecondsSince;
using bench::UpdateBenchSetup;

// One update of the client package by the launcher's parts against a
// server that ends files at `cut_after` bytes (-1: never) and notes what
// it sends in `log`; true when it installed the package.
bool LauncherUpdate(const std::string& server_root, long long cut_after, const std::string& log,
                    const std::string& public_key) {
  FtpTestServer::Options options(server_root);
  options.user = kUser;
  options.password = kPassword;
  options.cut_after = cut_after;
  options.log = log;
  FtpTestServer server(options);
  return bench::LauncherUpdate(server.Port(), public_key);
}

// The bytes the server's data connections sent, from its log.
long long SentBytes(const std::string& log) {
  std::ifstream in(log);
  std::string word;
  long long total = 0;
  long long number = 0;
  while (in >> word) {
    if (word == "SENT" && in >> number) total += number;
  }
  return total;
}

int Main(int argc, char** argv) {
  const std::size_t size_mb = argc > 1 ? std::stoul(argv[1]) : 50;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const int cut_percent = argc > 3 ? std::atoi(argv[3]) : 80;

  UpdateBenchSetup bench;
  const std::string& server = bench.server;
  const std::string& package = bench.package;
  const KeyPair& keys = bench.keys;

  std::printf("packing a %zu MB client program...\n", size_mb);
  bench.Publish(size_mb, Content::kIncompressible);
  const auto package_size = static_cast<long long>(std::filesystem::file_size(package));
  std::string first(kMaxPackageFrontSize, '\0');
  std::ifstream(package, std::ios::binary).read(first.data(), kMaxPackageFrontSize);
  const auto front = ReadPackageFront(first);
  if (!front) return 1;
  const long long cut = package_size * cut_percent / 100;
  std::printf("package: %.1f MB (front %zu bytes), cut at %d %%\n",
              static_cast<double>(package_size) / 1e6, front->data_offset, cut_percent);

  const auto reset = [&bench] { bench.ResetTarget(); };
  std::vector<double> full_bytes, second_bytes, full_s, second_s;
  for (int run = 0; run < runs; ++run) {
    const std::string log = bench.root + "/log";
    reset();
    std::filesystem::remove(log);
    auto start = Clock::now();
    if (!LauncherUpdate(server, -1, log, keys.public_pem)) {
      std::fprintf(stderr, "the full update failed\n");
      return 1;
    }
    full_s.push_back(SecondsSince(start));
    full_bytes.push_back(static_cast<double>(SentBytes(log)));

    reset();
    if (LauncherUpdate(server, cut, "", keys.public_pem)) {
      std::fprintf(stderr, "the cut transfer was installed\n");
      return 1;
    }
    std::filesystem::remove(log);
    start = Clock::now();
    if (!LauncherUpdate(server, -1, log, keys.public_pem)) {
      std::fprintf(stderr, "the continued update failed\n");
      return 1;
    }
    second_s.push_back(SecondsSince(start));
    second_bytes.push_back(static_cast<double>(SentBytes(log)));
  }
  const double full = Median(full_bytes);
  const double second = Median(second_bytes);
  const double target = static_cast<double>(package_size - cut + front->data_offset);
  std::printf("bytes sent, median of %d: full update %.0f, second run after the cut %.0f\n", runs,
              full, second);
  std::printf("ratio second run / full update: %.3f (target: the remaining %d %% plus the front,"
              " %.3f; without continuing: 1.000)\n",
              second / full, 100 - cut_percent, target / full);
  std::printf("time, median: full update %.3f s, second run %.3f s, ratio %.2f\n", Median(full_s),
              Median(second_s), Median(second_s) / Median(full_s));
  return 0;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) { return kv::Main(argc, argv); }
