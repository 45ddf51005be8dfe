// kvpublish: the publisher's tool for update packages.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/run_time_error.h"
#include "tools/package_writer.h"

namespace {

// A temporary file that exists only for the object's lifetime.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  std::string Create() {
    std::string name = (std::filesystem::temp_directory_path() / "kvpublish-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) throw kv::RunTimeError(kv::kErrPathFileAccess, "Cannot make a temporary file");
    close(fd);
    path_ = name;
    return path_;
  }

 private:
  std::string path_;
};

constexpr const char* kUsage =
    "usage:\n"
    "  kvpublish keygen <private-key.pem> <public-key.pem>\n"
    "  kvpublish pack <file> <target-name> <private-key.pem> <package.upd>\n"
    "  kvpublish verify <package.upd> <target-name> <public-key.pem> [<unpack-to>]\n"
    "target-name is kv32.exe (the client program) or _shell (the shell file).\n";

bool KnownTarget(const std::string& name) { return name == "kv32.exe" || name == "_shell"; }

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "keygen" && argc == 4) {
    // Both places must be free before anything is written, so a refused
    // keygen leaves no half pair behind.
    for (const char* path : {argv[2], argv[3]}) {
      if (std::FILE* existing = std::fopen(path, "rb")) {
        std::fclose(existing);
        throw kv::RunTimeError(kv::kErrFileExists, std::string("File already exists: ") + path);
      }
    }
    const kv::KeyPair pair = kv::GenerateKeyPair();
    kv::WriteNewFile(argv[2], pair.private_pem, true);
    kv::WriteNewFile(argv[3], pair.public_pem, false);
    return 0;
  }
  if (command == "pack" && argc == 6) {
    if (!KnownTarget(argv[3])) {
      std::fprintf(stderr, "kvpublish: unknown target name '%s'\n%s", argv[3], kUsage);
      return 2;
    }
    kv::PackFile(argv[2], argv[3], kv::ReadWholeFile(argv[4]), argv[5]);
    return 0;
  }
  if (command == "verify" && (argc == 5 || argc == 6)) {
    // Without a place to unpack to, a private temporary file serves and is
    // removed on every path.
    ScratchFile scratch;
    const std::string unpack_to = argc == 6 ? std::string(argv[5]) : scratch.Create();
    const bool good = kv::VerifyPackage(argv[2], argv[3], kv::ReadWholeFile(argv[4]), unpack_to);
    std::printf("%s\n", good ? "good signature" : "BAD signature");
    return good ? 0 : 1;
  }
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const kv::RunTimeError& error) {
    std::fprintf(stderr, "kvpublish: %s (error %d)\n", error.what(), error.Number());
    return 3;
  }
}
