// kvpublish: the publisher's tool for update packages.
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "package/package_header.h"
#include "tools/kvpublish_delta.h"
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
    "  kvpublish pack [--release <n>] <file> <target-name> <private-key.pem> <package.upd>\n"
    "  kvpublish verify <package.upd> <target-name> <public-key.pem> [<unpack-to>]\n"
    "target-name is kv32.exe (the client program) or _shell (the shell file).\n"
    "The release is a whole number from 0 to 18446744073709551615; a client never\n"
    "installs a release lower than the one it has. By default it is the packing\n"
    "time in seconds since 1970 (UTC), so a package packed later is newer.\n";

bool KnownTarget(const std::string& name) { return name == "kv32.exe" || name == "_shell"; }

// A release as written on the command line: decimal digits only.
std::optional<std::uint64_t> ParseRelease(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void PrintHeader(const kv::PackageHeader& header) {
  std::printf("format %d\ntarget %s\nrelease %" PRIu64 "\nlength %" PRIu64 "\nsha256 %s\n",
              kv::kPackageFormatVersion, header.target_name.c_str(), header.release,
              header.length, kv::LowerHex(header.sha256).c_str());
}

int Pack(std::vector<std::string> arguments) {
  std::uint64_t release = kv::ReleaseNow();
  if (!arguments.empty() && arguments[0] == "--release") {
    const auto given = arguments.size() > 1 ? ParseRelease(arguments[1]) : std::nullopt;
    if (!given) {
      std::fprintf(stderr, "kvpublish: the release must be a whole number\n%s", kUsage);
      return 2;
    }
    release = *given;
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.size() != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!KnownTarget(arguments[1])) {
    std::fprintf(stderr, "kvpublish: unknown target name '%s'\n%s", arguments[1].c_str(), kUsage);
    return 2;
  }
  kv::PackFile(arguments[0], arguments[1], kv::ReadWholeFile(arguments[2]), arguments[3], release);
  return 0;
}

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
  if (command == "pack") return Pack(std::vector<std::string>(argv + 2, argv + argc));
  const std::vector<std::string> rest(argv + std::min(argc, 2), argv + argc);
  if (command == "delta") return kv::DeltaCommand(rest);
  if (command == "verify" && kv::VerifiesADelta(rest)) return kv::VerifyDeltaCommand(rest);
  if (command == "verify" && (argc == 5 || argc == 6)) {
    // Without a place to unpack to, a private temporary file serves and is
    // removed on every path.
    ScratchFile scratch;
    const std::string unpack_to = argc == 6 ? std::string(argv[5]) : scratch.Create();
    const kv::VerifyReport report =
        kv::VerifyPackage(argv[2], argv[3], kv::ReadWholeFile(argv[4]), unpack_to);
    if (report.header) PrintHeader(*report.header);
    if (report.good) {
      std::printf("good signature\n");
      return 0;
    }
    std::printf("BAD signature: %s\n", report.problem.c_str());
    return 1;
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
