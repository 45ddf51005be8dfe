// delta_bench: what a delta saves against the full package. For a program
// of size-MB with about 1 % of its bytes changed in five places (and, when
// given, for two real builds of a program), prints the bytes a PC moves
// through the delta against the full package, the time to apply the delta
// against the time to unpack the full package (both with the check of the
// made file against its signed digest; alternating, median of `runs`), and
// the peak memory of each step in a fresh process.
//   delta_bench [size-MB=50] [runs=5] [old-build new-build]
// (size-MB 0 measures only the two builds).
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/timing.h"
#include "bench/update/update_bench_setup.h"
#include "package/delta_check.h"
#include "package/package_check.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/posix_fs/posix_file_system.h"
#include "platform/zlib/zlib_file_component.h"
#include "platform/zstd/zstd_patch_component.h"
#include "tools/delta_writer.h"
#include "tools/package_writer.h"

namespace kv {
namespace {

using bench::Clock;
using bench::Median;
using bench::SecondsSince;

// One installer step on the files in `dir`, as the launcher will do it:
// the made file is flushed, then read back and checked.
bool ApplyDelta(const std::string& dir) {
  PosixFileSystem files;
  OpensslCrypto crypto;
  std::string first;
  {
    const auto in = files.OpenForRead(dir + "/kv32.upd.from-100");
    first = ReadFrontBytes(*in);
  }
  const auto front = ReadDeltaFront(first);
  if (!front) return false;
  ZstdPatchComponent patcher(files);
  patcher.Apply({dir + "/old", dir + "/kv32.upd.from-100",
                 static_cast<std::int64_t>(front->data_offset), dir + "/made",
                 static_cast<std::int64_t>(front->header.length)});
  const auto made = files.OpenForRead(dir + "/made");
  return PatchedContentMatches(crypto, *made, front->header);
}

bool UnpackFull(const std::string& dir) {
  PosixFileSystem files;
  OpensslCrypto crypto;
  std::string first;
  {
    const auto in = files.OpenForRead(dir + "/kv32.upd");
    first = ReadFrontBytes(*in);
  }
  const auto front = ReadPackageFront(first);
  if (!front) return false;
  ZlibFileComponent zlib(files);
  zlib.SetInputFile(dir + "/kv32.upd");
  zlib.SetInputOffset(static_cast<std::int64_t>(front->data_offset));
  zlib.SetOutputLimit(static_cast<std::int64_t>(front->header.length));
  zlib.SetOutputFile(dir + "/made");
  zlib.Decompress();
  const auto made = files.OpenForRead(dir + "/made");
  return ContentMatchesHeader(crypto, *made, front->header);
}

// Child mode: one step, then the peak resident size in kB on stdout.
int PeakChild(const std::string& step, const std::string& dir) {
  const bool ok = step == "apply" ? ApplyDelta(dir) : UnpackFull(dir);
  if (!ok) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

long PeakOf(const char* self, const std::string& step, const std::string& dir) {
  const std::string command = std::string(self) + " --peak " + step + " '" + dir + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  long kilobytes = -1;
  if (pipe == nullptr || std::fscanf(pipe, "%ld", &kilobytes) != 1) kilobytes = -1;
  if (pipe != nullptr) ::pclose(pipe);
  return kilobytes;
}

// Publishes `old_file` as release 100 and `new_file` as 101, full and as a
// delta from 100, into `dir`; then measures.
int Measure(const char* self, const std::string& name, const std::string& dir,
            const std::string& old_file, const std::string& new_file, int runs) {
  const KeyPair keys = GenerateKeyPair();
  std::filesystem::copy_file(old_file, dir + "/old",
                             std::filesystem::copy_options::overwrite_existing);
  PackFile(old_file, "kv32.exe", keys.private_pem, dir + "/old.upd", 100);
  PackFile(new_file, "kv32.exe", keys.private_pem, dir + "/kv32.upd", 101);
  auto start = Clock::now();
  MakeDelta(dir + "/old.upd", new_file, "kv32.exe", keys.private_pem,
            dir + "/kv32.upd.from-100", 101);
  const double make_s = SecondsSince(start);
  const auto full = std::filesystem::file_size(dir + "/kv32.upd");
  const auto delta = std::filesystem::file_size(dir + "/kv32.upd.from-100");
  std::printf("%s: program %.1f MB -> %.1f MB; full package %.2f MB, delta %.3f MB "
              "(made in %.1f s)\n",
              name.c_str(), static_cast<double>(std::filesystem::file_size(old_file)) / 1e6,
              static_cast<double>(std::filesystem::file_size(new_file)) / 1e6,
              static_cast<double>(full) / 1e6, static_cast<double>(delta) / 1e6, make_s);
  std::printf("%s: bytes moved, delta / full package: %.4f\n", name.c_str(),
              static_cast<double>(delta) / static_cast<double>(full));

  std::vector<double> apply, unpack;
  for (int run = 0; run < runs + 1; ++run) {  // the first round warms the caches
    start = Clock::now();
    if (!ApplyDelta(dir)) {
      std::fprintf(stderr, "applying the delta failed\n");
      return 1;
    }
    const double apply_s = SecondsSince(start);
    start = Clock::now();
    if (!UnpackFull(dir)) {
      std::fprintf(stderr, "unpacking the full package failed\n");
      return 1;
    }
    const double unpack_s = SecondsSince(start);
    if (run > 0) {
      apply.push_back(apply_s);
      unpack.push_back(unpack_s);
    }
  }
  std::printf("%s: apply and check, median of %d: delta %.3f s, full package %.3f s, "
              "ratio %.2f\n",
              name.c_str(), runs, Median(apply), Median(unpack), Median(apply) / Median(unpack));
  const long apply_kb = PeakOf(self, "apply", dir);
  const long unpack_kb = PeakOf(self, "unpack", dir);
  std::printf("%s: peak memory: delta %ld kB, full package %ld kB, ratio %.2f\n", name.c_str(),
              apply_kb, unpack_kb, static_cast<double>(apply_kb) / static_cast<double>(unpack_kb));
  return 0;
}

// Five stretches, together about 1 % of the file, rewritten with new bytes
// of the same kind: a release that changed a few functions.
void WriteSmallChange(const std::string& from, const std::string& to) {
  std::string bytes = bench::ReadWholeFile(from);
  std::mt19937 random(101);
  const std::size_t stretch = bytes.size() / 500;
  for (int place = 1; place <= 5; ++place) {
    const std::size_t at = bytes.size() / 6 * static_cast<std::size_t>(place);
    for (std::size_t i = 0; i < stretch; ++i) {
      bytes[at + i] = static_cast<char>('a' + random() % 16);
    }
  }
  std::ofstream(to, std::ios::binary) << bytes;
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak") return PeakChild(argv[2], argv[3]);
  const std::size_t size_mb = argc > 1 ? std::stoul(argv[1]) : 50;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

  bench::UpdateBenchSetup setup;  // a private temp folder, removed at the end
  const std::string made = setup.root + "/made";
  std::filesystem::create_directories(made);
  if (size_mb > 0) {
    bench::WriteContent(setup.root + "/v100", size_mb, bench::Content::kProgramLike);
    WriteSmallChange(setup.root + "/v100", setup.root + "/v101");
    if (Measure(argv[0], "1 % changed", made, setup.root + "/v100", setup.root + "/v101",
                runs) != 0) {
      return 1;
    }
  }
  if (argc > 4) {
    const std::string builds = setup.root + "/builds";
    std::filesystem::create_directories(builds);
    return Measure(argv[0], "two builds", builds, argv[3], argv[4], runs);
  }
  return 0;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) { return kv::Main(argc, argv); }
