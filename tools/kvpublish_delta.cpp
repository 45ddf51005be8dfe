/*
 * Runs the delta and delta-verify commands of the publishing tool. DeltaCommand parses an optional
 * leading release and five arguments for MakeDelta. VerifyDeltaCommand hands its arguments to
 * VerifyDelta and prints the report. VerifiesADelta lets the caller choose VerifyDeltaCommand when
 * the first argument is a delta file. Usage errors print this file's usage text and return 2.
 */
#include "tools/kvpublish_delta.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "launcher/packages.h"
#include "package/delta_header.h"
#include "package/header_fields.h"
#include "tools/delta_writer.h"
#include "tools/package_writer.h"

namespace kv {
namespace {

constexpr const char* kDeltaUsage =
    "usage:\n"
    "  kvpublish delta [--release <n>] <old-package.upd> <new-file> <target-name>\n"
    "                  <private-key.pem> <delta-out>\n"
    "  kvpublish verify <delta> <target-name> <public-key.pem> [<installed-file> [<apply-to>]]\n"
    "The old package is the one the PCs have installed; the delta turns its file\n"
    "into the new file, as a release above the old package's (by default the\n"
    "time now in seconds since 1970, UTC). Serve it as <package-name>.from-<old release>.\n";

int Usage(const char* problem = nullptr) {
  if (problem) std::fprintf(stderr, "kvpublish: %s\n", problem);
  std::fputs(kDeltaUsage, stderr);
  return 2;
}

void PrintDeltaHeader(const DeltaHeader& header) {
  std::printf("format delta %d\ntarget %s\nfrom-release %" PRIu64 "\nfrom-sha256 %s\nrelease %" PRIu64
              "\nlength %" PRIu64 "\nsha256 %s\nmethod %s\n",
              kDeltaFormatVersion, header.target_name.c_str(), header.from_release,
              LowerHex(header.from_sha256).c_str(), header.release, header.length,
              LowerHex(header.sha256).c_str(), header.method.c_str());
}

}  // namespace

int DeltaCommand(std::vector<std::string> arguments) {
  std::uint64_t release = ReleaseNow();
  // The release option counts only as the first argument; without it the release is the time from
  // ReleaseNow.
  if (!arguments.empty() && arguments[0] == "--release") {
    const auto given =
        arguments.size() > 1 ? ParseHeaderDecimal(arguments[1], UINT64_MAX) : std::nullopt;
    // Also reached when --release is the last argument, since no value follows it.
    if (!given) return Usage("the release must be a whole number");
    release = *given;
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.size() != 5) return Usage();
  if (!IsPackageTarget(arguments[2])) {
    return Usage(("unknown target name '" + arguments[2] + "'").c_str());
  }
  // MakeDelta gets the key file's text, not its path, so an unreadable key raises instead of
  // returning a status.
  MakeDelta(arguments[0], arguments[1], arguments[2], ReadWholeFile(arguments[3]), arguments[4],
            release);
  return 0;
}

int VerifyDeltaCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() < 3 || arguments.size() > 5) return Usage();
  // The fourth and fifth arguments are optional paths, and the fifth is taken only after the
  // fourth.
  const std::optional<std::string> installed =
      arguments.size() > 3 ? std::optional(arguments[3]) : std::nullopt;
  const std::optional<std::string> apply_to =
      arguments.size() > 4 ? std::optional(arguments[4]) : std::nullopt;
  const DeltaVerifyReport report =
      VerifyDelta(arguments[0], arguments[1], ReadWholeFile(arguments[2]), installed, apply_to);
  // The header prints even for a bad delta, so a refusal still shows what the delta claims.
  if (report.header) PrintDeltaHeader(*report.header);
  if (report.good) {
    std::printf("good signature\n");
    return 0;
  }
  std::printf("BAD signature: %s\n", report.problem.c_str());
  return 1;
}

bool VerifiesADelta(const std::vector<std::string>& arguments) {
  return !arguments.empty() && IsDeltaFile(arguments[0]);
}

}  // namespace kv
