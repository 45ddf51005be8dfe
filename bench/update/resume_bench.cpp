// resume_bench: the bytes an interrupted update costs the second run.
// A package is published on a loopback FTP server; the yardstick is a full
// update from nothing. Then a first run whose transfer the server ends at
// 80 % (with a completion reply, as a dropped link can look), and a second
// run that continues it. Prints the bytes the server sent to each run,
// their ratio and the time ratio, medians over the runs.
//   resume_bench [package-MB=50] [runs=3] [cut-percent=80]
#include <stdlib.h>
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
#include "package/package_header.h"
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

// Content that does not compress, so the package is as large as asked.
void WriteContent(const std::string& path, std::size_t megabytes) {
  std::mt19937_64 random(42);
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block((1 << 20) / 8);
  for (std::size_t m = 0; m < megabytes; ++m) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * 8));
  }
}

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
  settings.ftp_port = static_cast<std::uint16_t>(server.Port());
  settings.ftp_user = kUser;
  FakeMainModule main_module;
  UpdateInstaller installer(
      {state, progress, boxes, pump, host, files, crypto, credentials, main_module}, settings);
  installer.InstallUpdates();
  return boxes.shown.empty();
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Main(int argc, char** argv) {
  const std::size_t size_mb = argc > 1 ? std::stoul(argv[1]) : 50;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const int cut_percent = argc > 3 ? std::atoi(argv[3]) : 80;

  std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string root = pattern;
  const std::string drive = root + "/drive_c";
  const std::string folder = drive + "/program files/korvandel";
  const std::string server = root + "/server";
  const std::string package = server + "/207033/html/upd/kv32.upd";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(server + "/207033/html/upd");
  ::setenv("KORVANDEL_DRIVE_C", drive.c_str(), 1);
  const KeyPair keys = GenerateKeyPair();

  std::printf("packing a %zu MB client program...\n", size_mb);
  WriteContent(root + "/content", size_mb);
  PackFile(root + "/content", "kv32.exe", keys.private_pem, package, ReleaseNow());
  std::filesystem::remove(root + "/content");
  const auto package_size = static_cast<long long>(std::filesystem::file_size(package));
  std::string first(kMaxPackageFrontSize, '\0');
  std::ifstream(package, std::ios::binary).read(first.data(), kMaxPackageFrontSize);
  const auto front = ReadPackageFront(first);
  if (!front) return 1;
  const long long cut = package_size * cut_percent / 100;
  std::printf("package: %.1f MB (front %zu bytes), cut at %d %%\n",
              static_cast<double>(package_size) / 1e6, front->data_offset, cut_percent);

  const auto reset = [&] {
    std::ofstream(folder + "/kv32.exe") << "version 1";
    ::chmod((folder + "/kv32.exe").c_str(), 0755);
    std::filesystem::remove(folder + "/kv32.upd");
    std::filesystem::remove(folder + "/kv32.upd.download");
  };
  std::vector<double> full_bytes, second_bytes, full_s, second_s;
  for (int run = 0; run < runs; ++run) {
    const std::string log = root + "/log";
    reset();
    std::filesystem::remove(log);
    auto start = Clock::now();
    if (!LauncherUpdate(server, -1, log, keys.public_pem)) {
      std::fprintf(stderr, "the full update failed\n");
      return 1;
    }
    full_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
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
    second_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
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
  std::filesystem::remove_all(root);
  return 0;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) { return kv::Main(argc, argv); }
