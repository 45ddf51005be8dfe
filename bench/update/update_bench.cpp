// update_bench: one full update of the client program over loopback FTP
// (connect and log in, download, unpack, verify, replace) by the launcher's
// parts, against stock tools doing the same work (curl, python's zlib,
// sha256sum + openssl dgst -verify, sync, mv), alternating, median of each.
// Then the launcher's peak memory for a small and a large package, each in
// a fresh process.
//   update_bench [size-MB=50] [runs=5] [small-MB=10] [large-MB=200]
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fakes/fake_component_host.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_progress_view.h"
#include "launcher/ftp_notifications.h"
#include "launcher/install_updates.h"
#include "platform/curl_ftp/curl_ftp_component.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/posix_fs/posix_file_system.h"
#include "platform/zlib/zlib_file_component.h"
#include "support/ftp_test_server.h"
#include "tools/package_writer.h"

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kUser = "kvupdate";
const std::string kPassword = "bench-password";
const std::string kTarget = "c:\\program files\\korvandel\\kv32.exe";

// Program-like content: compresses to about half, as executables do.
void WriteContent(const std::string& path, std::size_t megabytes) {
  std::mt19937 random(42);
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (std::size_t m = 0; m < megabytes; ++m) {
    for (char& c : block) c = static_cast<char>('a' + random() % 16);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// The launcher's update of the client package; false when it failed.
bool LauncherUpdate(int port, const std::string& public_key) {
  PosixFileSystem files;
  SharedState state;
  state.client_exe_path = kTarget;
  state.need_main_update = true;
  CurlFtpComponent ftp(files);
  ZlibFileComponent zlib(files);
  FakeComponentHost host;
  host.ftp = &ftp;
  host.zlib = &zlib;
  QuietProgressView progress;
  FakeMessageBoxes boxes;
  FakeMessagePump pump;
  FtpNotifications handlers(progress, boxes, pump, state, host);
  ftp.SetEvents(&handlers);
  FakeCredentials credentials;
  credentials.answer.password = kPassword;
  OpensslCrypto crypto;
  UpdateSettings settings;
  settings.publisher_key = public_key;
  settings.server_host = "127.0.0.1";
  settings.ftp_port = static_cast<std::uint16_t>(port);
  settings.ftp_user = kUser;
  FakeMainModule main_module;
  UpdateInstaller installer(
      {state, progress, boxes, pump, host, files, crypto, credentials, main_module}, settings);
  installer.InstallUpdates();
  return boxes.shown.empty();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Bench {
  std::string root;
  std::string drive;   // host folder of drive c:
  std::string folder;  // host folder of c:\program files\korvandel
  std::string server;  // FTP root
  std::string public_pem;
  std::string private_pem;

  void Publish(std::size_t megabytes) {
    const std::string source = root + "/content";
    WriteContent(source, megabytes);
    PackFile(source, "kv32.exe", private_pem, server + "/207033/html/upd/kv32.upd", ReleaseNow());
    std::filesystem::remove(source);
  }
  void ResetTarget() {
    std::ofstream(folder + "/kv32.exe") << "version 1";
    ::chmod((folder + "/kv32.exe").c_str(), 0755);
    std::filesystem::remove(folder + "/kv32.upd");
  }
};

// Child mode: one update, then the peak resident size in kB on stdout.
int PeakChild(int port, const std::string& key_file) {
  if (!LauncherUpdate(port, ReadFile(key_file))) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

long PeakOf(const Bench& bench, int port, const char* self) {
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

  Bench bench;
  std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  bench.root = pattern;
  bench.drive = bench.root + "/drive_c";
  bench.folder = bench.drive + "/program files/korvandel";
  bench.server = bench.root + "/server";
  std::filesystem::create_directories(bench.folder);
  std::filesystem::create_directories(bench.server + "/207033/html/upd");
  ::setenv("KORVANDEL_DRIVE_C", bench.drive.c_str(), 1);
  const KeyPair keys = GenerateKeyPair();
  bench.public_pem = keys.public_pem;
  bench.private_pem = keys.private_pem;
  std::ofstream(bench.root + "/public.pem") << keys.public_pem;
  const std::string netrc = bench.root + "/netrc";
  std::ofstream(netrc) << "machine 127.0.0.1 login " << kUser << " password " << kPassword << "\n";
  ::chmod(netrc.c_str(), 0600);

  FtpTestServer::Options options(bench.server);
  options.user = kUser;
  options.password = kPassword;
  FtpTestServer server(options);
  const int port = server.Port();

  std::printf("packing a %zu MB client program...\n", size_mb);
  bench.Publish(size_mb);
  const auto package_size = std::filesystem::file_size(bench.server + "/207033/html/upd/kv32.upd");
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
    if (!LauncherUpdate(port, bench.public_pem)) {
      std::fprintf(stderr, "the launcher's update failed\n");
      return 1;
    }
    const double ours_s = std::chrono::duration<double>(Clock::now() - start).count();
    if (std::filesystem::file_size(bench.folder + "/kv32.exe") != size_mb << 20) return 1;

    bench.ResetTarget();
    start = Clock::now();
    if (std::system(("bash " + stock).c_str()) != 0) {
      std::fprintf(stderr, "the stock pipeline failed\n");
      return 1;
    }
    const double theirs_s = std::chrono::duration<double>(Clock::now() - start).count();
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
    bench.Publish(megabytes);
    bench.ResetTarget();
    std::printf("peak memory, %zu MB client program: %ld kB\n", megabytes,
                PeakOf(bench, port, argv[0]));
  }
  std::error_code ignored;
  std::filesystem::remove_all(bench.root, ignored);
  return 0;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) { return kv::Main(argc, argv); }
