// Runs one installation of the client package inside a temp folder and
// stops dead at a chosen point, so the test can SIGKILL it there:
//   install_crash_helper <root> <stage>
// stage "unpack": halfway through writing the unpacked file;
// "replace": the unpacked file is checked, just before the rename;
// "updated": right after the rename; "none": runs to the end.
// At the stop it prints "HOOK" and waits for its end.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fakes/fake_component_host.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_progress_view.h"
#include "launcher/install_updates.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/zlib/zlib_file_component.h"
#include "support/temp_drive_file_system.h"

namespace kv {
namespace {

std::string stage;

[[noreturn]] void StopHere() {
  std::puts("HOOK");
  std::fflush(stdout);
  for (;;) ::pause();
}

class HookedFileSystem : public TempDriveFileSystem {
 public:
  using TempDriveFileSystem::TempDriveFileSystem;

  std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) override {
    auto file = TempDriveFileSystem::OpenForWrite(path, append);
    const bool unpacked = path.size() > 4 && path.substr(path.size() - 4) == ".new";
    if (stage != "unpack" || !unpacked) return file;
    return std::make_unique<HookedOutput>(std::move(file));
  }
  void Replace(const std::string& from, const std::string& to) override {
    if (stage == "replace") StopHere();
    TempDriveFileSystem::Replace(from, to);
    if (stage == "updated") StopHere();
  }

 private:
  class HookedOutput : public OutputFile {
   public:
    explicit HookedOutput(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
    void Write(const char* data, std::size_t size) override {
      file_->Write(data, size);
      written_ += size;
      if (written_ >= 1024 * 1024) StopHere();
    }
    void Sync() override { file_->Sync(); }

   private:
    std::unique_ptr<OutputFile> file_;
    std::size_t written_ = 0;
  };
};

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Run(const std::string& root) {
  HookedFileSystem files{std::filesystem::path(root)};
  SharedState state;
  state.client_exe_path = "c:\\program files\\korvandel\\kv32.exe";
  state.need_main_update = true;
  FakeFtpComponent ftp;
  ftp.files = &files;
  ftp.served["/207033/html/upd/kv32.upd"] = ReadHostFile(root + "/server-kv32.upd");
  ZlibFileComponent zlib(files);
  FakeComponentHost host;
  host.ftp = &ftp;
  host.zlib = &zlib;
  OpensslCrypto crypto;
  UpdateSettings settings;
  settings.publisher_key = ReadHostFile(root + "/publisher.pem");
  QuietProgressView progress;
  FakeMessageBoxes boxes;
  FakeMessagePump pump;
  FakeCredentials credentials;
  FakeMainModule main_module;
  UpdateInstaller installer(
      {state, progress, boxes, pump, host, files, crypto, credentials, main_module},
      settings);
  installer.InstallUpdates();
  return boxes.shown.empty() ? 0 : 1;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  kv::stage = argv[2];
  return kv::Run(argv[1]);
}
