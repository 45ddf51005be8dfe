#ifndef KV_BENCH_UPDATE_UPDATE_BENCH_SETUP_H_
#define KV_BENCH_UPDATE_UPDATE_BENCH_SETUP_H_

// What the update benches share: a temp folder with a drive c: for the
// launcher (KORVANDEL_DRIVE_C points at it) and an FTP server root, a
// publisher's key pair, packages of generated content, and one update of
// the client package by the launcher's own parts.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/timing.h"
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
#include "tools/package_writer.h"

namespace kv::bench {

inline const std::string kUser = "kvupdate";
inline const std::string kPassword = "bench-password";
inline const std::string kTarget = "c:\\program files\\korvandel\\kv32.exe";

enum class Content {
  kProgramLike,     // compresses to about half, as executables do
  kIncompressible,  // the package is as large as the content
};

inline void WriteContent(const std::string& path, std::size_t megabytes, Content content) {
  std::ofstream out(path, std::ios::binary);
  if (content == Content::kProgramLike) {
    std::mt19937 random(42);
    std::string block(1 << 20, '\0');
    for (std::size_t m = 0; m < megabytes; ++m) {
      for (char& c : block) c = static_cast<char>('a' + random() % 16);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return;
  }
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block((1 << 20) / 8);
  for (std::size_t m = 0; m < megabytes; ++m) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * 8));
  }
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct UpdateBenchSetup {
  UpdateBenchSetup() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temp folder");
    root = pattern;
    drive = root + "/drive_c";
    folder = drive + "/program files/korvandel";
    server = root + "/server";
    package = server + "/207033/html/upd/kv32.upd";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(server + "/207033/html/upd");
    ::setenv("KORVANDEL_DRIVE_C", drive.c_str(), 1);
    keys = GenerateKeyPair();
    std::ofstream(root + "/public.pem") << keys.public_pem;
  }
  ~UpdateBenchSetup() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  UpdateBenchSetup(const UpdateBenchSetup&) = delete;
  UpdateBenchSetup& operator=(const UpdateBenchSetup&) = delete;

  // Packs `megabytes` of content as the client package on the FTP server.
  void Publish(std::size_t megabytes, Content content) const {
    const std::string source = root + "/content";
    WriteContent(source, megabytes, content);
    PackFile(source, "kv32.exe", keys.private_pem, package, ReleaseNow(), /*replace=*/true);
    std::filesystem::remove(source);
  }

  // Version 1 installed, no package downloaded.
  void ResetTarget() const {
    std::ofstream(folder + "/kv32.exe") << "version 1";
    ::chmod((folder + "/kv32.exe").c_str(), 0755);
    std::filesystem::remove(folder + "/kv32.upd");
    std::filesystem::remove(folder + "/kv32.upd.download");
  }

  std::string root;
  std::string drive;    // host folder of drive c:
  std::string folder;   // host folder of c:\program files\korvandel
  std::string server;   // FTP root
  std::string package;  // the client package on the FTP server
  KeyPair keys;
};

// The launcher's update of the client package from the FTP server on
// `port` (connect and log in, download, unpack, verify, replace); false
// when it failed.
inline bool LauncherUpdate(int port, const std::string& public_key) {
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

}  // namespace kv::bench

#endif  // KV_BENCH_UPDATE_UPDATE_BENCH_SETUP_H_
