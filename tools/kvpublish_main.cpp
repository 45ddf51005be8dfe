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

#include "app/version_texts.h"
#include "common/run_time_error.h"
#include "launcher/packages.h"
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
  // Removes the file only when Create ran; copying is deleted so that no two objects remove the
  // same path.
  ~ScratchFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  // mkstemp replaces the six X's with a unique name and creates the file for its owner alone; the
  // descriptor is closed at once because callers reopen the file by path.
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

// Printed for every usage error of the package commands; the exit statuses it lists match the
// constants below.
constexpr const char* kUsage =
    "usage:\n"
    "  kvpublish keygen <private-key.pem> <public-key.pem>\n"
    "  kvpublish pack [--release <n>] [--force] <file> <target-name> <private-key.pem>\n"
    "                 <package.upd>\n"
    "  kvpublish verify [--installed <n>] <package.upd> <target-name> <public-key.pem>\n"
    "                   [<unpack-to>]\n"
    "  kvpublish delta [--release <n>] <old-package.upd> <new-file> <target-name>\n"
    "                  <private-key.pem> <delta-out>\n"
    "  kvpublish verify <delta> <target-name> <public-key.pem> [<installed-file> [<apply-to>]]\n"
    "  kvpublish --version\n"
    "target-name is kv32.exe (the client program) or _shell (the shell file).\n"
    "The release is a whole number from 0 to 18446744073709551615; a client never\n"
    "installs a release lower than the one it has. By default it is the packing\n"
    "time in seconds since 1970 (UTC), so a package packed later is newer.\n"
    "pack never replaces an existing package unless --force is given.\n"
    "verify --installed <n> also refuses a package older than release n.\n"
    "Exit status: 0 good; 1 not a package, not the publisher's signature, or\n"
    "signed for another target; 2 usage; 3 a file error; 4 damaged or cut short;\n"
    "5 older than the installed release; 6 a private key where the public one\n"
    "belongs (or the other way round).\n";

// Exit statuses, one for each reason a publisher acts on differently.
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
// Returned only by main when a RunTimeError escapes a command, so any raised file error maps to 3.
constexpr int kExitFileError = 3;
constexpr int kExitDamaged = 4;
constexpr int kExitOlder = 5;
constexpr int kExitWrongKeyKind = 6;

// The first bytes of a file, enough to tell what kind of file it is.
std::string FirstBytes(const std::string& path) {
  // Reads at most 4096 bytes; a file that cannot be opened gives an empty string, which
  // LooksLikeWindowsProgram rejects, so such a file draws the warning.
  std::string bytes(4096, '\0');
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return bytes;
}

// A release as written on the command line: decimal digits only.
std::optional<std::uint64_t> ParseRelease(const std::string& text) {
  // More than twenty characters cannot fit in 64 bits, so they are refused before the loop; the
  // loop still rejects a twenty-digit value above the maximum.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Refuses a step that would overflow. At the last digit of 18446744073709551616, value is
    // 1844674407370955161 and (UINT64_MAX - 6) / 10 is 1844674407370955160, so the number is
    // refused, while a final 5 passes.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The format line prints the tool's own format version constant, not a field read from the header.
void PrintHeader(const kv::PackageHeader& header) {
  std::printf("format %d\ntarget %s\nrelease %" PRIu64 "\nlength %" PRIu64 "\nsha256 %s\n",
              kv::kPackageFormatVersion, header.target_name.c_str(), header.release,
              header.length, kv::LowerHex(header.sha256).c_str());
}

// Takes "<option> <release>" off the front of `arguments`: nothing when the
// option is not there, false when its release is not a whole number.
bool TakeReleaseOption(std::vector<std::string>& arguments, const char* option,
                       std::optional<std::uint64_t>& release) {
  // Returns true and leaves `release` untouched when the first argument is not the option.
  if (arguments.empty() || arguments[0] != option) return true;
  // An option with nothing after it yields no value and so the same usage error as a non-digit
  // release.
  release = arguments.size() > 1 ? ParseRelease(arguments[1]) : std::nullopt;
  if (!release) {
    std::fprintf(stderr, "kvpublish: the release after %s must be a whole number\n%s", option,
                 kUsage);
    return false;
  }
  arguments.erase(arguments.begin(), arguments.begin() + 2);
  return true;
}

int Pack(std::vector<std::string> arguments) {
  std::optional<std::uint64_t> release;
  bool force = false;
  // Options may come in any order and may repeat before the positional arguments. Each pass takes
  // one option, and a pass that takes none ends the loop, so a later --release overrides an
  // earlier one.
  for (bool taken = true; taken;) {
    taken = false;
    if (!arguments.empty() && arguments[0] == "--force") {
      force = true;
      taken = true;
      arguments.erase(arguments.begin());
    } else if (!arguments.empty() && arguments[0] == "--release") {
      if (!TakeReleaseOption(arguments, "--release", release)) return kExitUsage;
      taken = true;
    }
  }
  if (arguments.size() != 4) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string& file = arguments[0];
  const std::string& target = arguments[1];
  if (!kv::IsPackageTarget(target)) {
    std::fprintf(stderr, "kvpublish: unknown target name '%s'\n%s", target.c_str(), kUsage);
    return kExitUsage;
  }
  const std::string key = kv::ReadWholeFile(arguments[2]);
  if (!kv::IsPrivateKeyText(key)) {
    std::fprintf(stderr,
                 "kvpublish: %s is not a private key: pack signs with the private key (the "
                 "public one is for verify and the PublisherKey setting)\n",
                 arguments[2].c_str());
    return kExitWrongKeyKind;
  }
  // This is only a warning: packing goes on, and the check applies just to the client program
  // target.
  if (target == kv::kClientProgramName && !kv::LooksLikeWindowsProgram(FirstBytes(file))) {
    std::fprintf(stderr,
                 "kvpublish: warning: %s does not look like a Windows program, yet it is packed "
                 "as kv32.exe, the client program\n",
                 file.c_str());
  }
  // ReleaseNow runs even when --release was given, since value_or evaluates its argument first;
  // its result is then ignored.
  kv::PackFile(file, target, key, arguments[3], release.value_or(kv::ReleaseNow()), force);
  return 0;
}

int Verify(std::vector<std::string> arguments) {
  std::optional<std::uint64_t> installed;
  if (!TakeReleaseOption(arguments, "--installed", installed)) return kExitUsage;
  if (arguments.size() != 3 && arguments.size() != 4) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string key = kv::ReadWholeFile(arguments[2]);
  if (kv::IsPrivateKeyText(key)) {
    std::fprintf(stderr,
                 "kvpublish: %s is a private key: verify takes the public key (keep the private "
                 "one off the update host and the clients)\n",
                 arguments[2].c_str());
    return kExitWrongKeyKind;
  }
  // Without a place to unpack to, a private temporary file serves and is
  // removed on every path.
  ScratchFile scratch;
  // The temporary file is created only when no unpack path is given, because only the chosen
  // branch of the conditional runs.
  const std::string unpack_to = arguments.size() == 4 ? arguments[3] : scratch.Create();
  const kv::VerifyReport report =
      kv::VerifyPackage(arguments[0], arguments[1], key, unpack_to, installed);
  if (report.header) PrintHeader(*report.header);
  // Each verdict has its own line prefix and exit status; only a missing public key reports on
  // stderr.
  switch (report.verdict) {
    case kv::VerifyVerdict::kGood:
      std::printf("good signature\n");
      return 0;
    case kv::VerifyVerdict::kNotThePublishers:
      std::printf("BAD signature: %s\n", report.problem.c_str());
      return kExitRefused;
    case kv::VerifyVerdict::kNotAPackage:
    case kv::VerifyVerdict::kOtherTarget:
      std::printf("REFUSED: %s\n", report.problem.c_str());
      return kExitRefused;
    case kv::VerifyVerdict::kDamaged:
      std::printf("DAMAGED or cut short: %s\n", report.problem.c_str());
      return kExitDamaged;
    case kv::VerifyVerdict::kOlder:
      std::printf("OLDER: %s\n", report.problem.c_str());
      return kExitOlder;
    case kv::VerifyVerdict::kNoPublicKey:
      std::fprintf(stderr, "kvpublish: %s holds no public key\n", arguments[2].c_str());
      return kExitWrongKeyKind;
  }
  // Reached only for a verdict value outside the listed ones.
  return kExitRefused;
}

int Run(int argc, char** argv) {
  // With no command word, command is empty and falls through to the usage text.
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "keygen" && argc == 4) {
    // Both places must be free before anything is written, so a refused
    // keygen leaves no half pair behind.
    for (const char* path : {argv[2], argv[3]}) {
      // Opening for reading serves as the existence test. A file that exists but cannot be read
      // passes here, and WriteNewFile's exclusive create still refuses it.
      if (std::FILE* existing = std::fopen(path, "rb")) {
        std::fclose(existing);
        throw kv::RunTimeError(kv::kErrFileExists, std::string("File already exists: ") + path);
      }
    }
    const kv::KeyPair pair = kv::GenerateKeyPair();
    // The private key is written first with owner-only permissions, and the public one gets wider
    // read permissions.
    kv::WriteNewFile(argv[2], pair.private_pem, true);
    kv::WriteNewFile(argv[3], pair.public_pem, false);
    return 0;
  }
  if (command == "pack") return Pack(std::vector<std::string>(argv + 2, argv + argc));
  // std::min keeps the range start within argv when argc is 1. Pack and verify use argv + 2
  // directly because their command word means argc is at least 2.
  const std::vector<std::string> rest(argv + std::min(argc, 2), argv + argc);
  if (command == "delta") return kv::DeltaCommand(rest);
  // The delta test comes first, so verify takes the package path whenever the first argument is
  // not a delta file.
  if (command == "verify" && kv::VerifiesADelta(rest)) return kv::VerifyDeltaCommand(rest);
  if (command == "verify") return Verify(std::vector<std::string>(argv + 2, argv + argc));
  if (command == "--version" && argc == 2) {
    std::printf("kvpublish %s\n", KV_VERSION);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const kv::RunTimeError& error) {
    // Any RunTimeError ends the tool with its description and number; when pack meets an existing
    // output file, the message adds the --force hint.
    std::fprintf(stderr, "kvpublish: %s (error %d)%s\n", error.what(), error.Number(),
                 error.Number() == kv::kErrFileExists && argc > 1 && std::string(argv[1]) == "pack"
                     ? "; give --force to replace it"
                     : "");
    return kExitFileError;
  }
}
