#include "launcher/delta_fetch.h"

#include <chrono>

#include "common/error_numbers.h"
#include "common/run_time_error.h"
#include "launcher/http_package_transport.h"
#include "launcher/update_log.h"
#include "package/package_check.h"

namespace kv {
namespace {

// Errors of the delta's own data, or of a delta that does not fit the
// installed file: the full package is fetched instead.
bool IsDeltaDataError(int number) {
  return number == kErrInputPastEnd || number == kErrCorruptDelta ||
         number == kErrPackageTooLong || number == kErrDeltaTooLarge;
}

static_assert(kMaxDeltaFrontSize <= kMaxPackageFrontSize,
              "a delta's front is read with the package's reader");

}  // namespace

std::int64_t DeltaFetch::TransferLimit(std::uint64_t front_length, std::uint64_t new_length,
                                       std::int64_t server_size, std::int64_t full_size) {
  std::int64_t limit = LongestDelta(front_length, new_length);
  for (const std::int64_t bound : {server_size, full_size}) {
    if (bound >= 0 && bound < limit) limit = bound;
  }
  return limit;
}

void DeltaFetch::PassOver(const Job& job, const std::string& why) {
  parts_.log.Write(DeltaPassedOverLine(RemoteName(job.remote, job.installed.release), why));
}

void DeltaFetch::Discard(const Job& job) {
  parts_.files.Delete(job.made);
  parts_.files.Delete(job.download);
  // A cut web transfer keeps what would let it continue; a delta is
  // always fetched from its start.
  parts_.files.Delete(HttpPackageTransport::ValidatorPath(job.download));
}

std::optional<DeltaFront> DeltaFetch::UsableFront(const Job& job, std::string_view first_bytes) {
  if (!StartsAsDelta(first_bytes)) {
    // A web server's answer for a missing file is its error page, read
    // like any other: it cannot be told from a file that is no delta.
    PassOver(job, "none on the server (its answer is not a delta)");
    return std::nullopt;
  }
  if (!installed_file_) {
    try {
      installed_file_ = DigestOf(parts_.crypto, *parts_.files.OpenForRead(job.target));
    } catch (const RunTimeError& error) {
      PassOver(job, "the installed file cannot be read (error " + std::to_string(error.Number()) +
                        ")");
      return std::nullopt;
    }
  }
  InstalledTarget installed;
  installed.package = job.installed;
  installed.file_length = installed_file_->length;
  installed.file_sha256 = installed_file_->sha256;
  DeltaVerdict verdict =
      CheckDeltaFront(parts_.crypto, publisher_key_, first_bytes, job.target_name, installed);
  if (!verdict.front) PassOver(job, std::string(DeltaRefusalText(verdict.refusal)));
  return std::move(verdict.front);
}

DeltaFetch::Brought DeltaFetch::Bring(PackageTransport& transport, const Job& job) {
  const std::string remote = RemoteName(job.remote, job.installed.release);
  std::string first_bytes;
  const TransferEnd look = transport.ReadStart(remote, kMaxDeltaFrontSize, first_bytes);
  if (look == TransferEnd::kCancelled || look == TransferEnd::kTooSlow) return Brought::kStopped;
  if (look != TransferEnd::kWhole) {
    PassOver(job, "none on the server");
    return Brought::kFullNeeded;
  }
  const std::optional<DeltaFront> front = UsableFront(job, first_bytes);
  if (!front) return Brought::kFullNeeded;

  const std::int64_t bound =
      TransferLimit(front->data_offset, front->header.length, -1, job.full_size);
  const std::int64_t server_size = transport.RemoteSize(remote);
  if (server_size > bound) {
    PassOver(job, "its " + std::to_string(server_size) + " bytes are past its bound of " +
                      std::to_string(bound));
    return Brought::kFullNeeded;
  }
  const std::int64_t limit = server_size >= 0 ? server_size : bound;
  transport.SetTransferLimit(limit);
  const auto began = std::chrono::steady_clock::now();
  const TransferEnd end = transport.Get(job.download, remote);
  const std::int64_t length = parts_.files.FileLength(job.download).value_or(0);
  parts_.log.Write(TransferLine(
      remote, 0, length,
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                            began)
          .count(),
      TransferOutcome(end, limit, server_size, length)));
  if (end == TransferEnd::kCancelled || end == TransferEnd::kTooSlow) {
    // The user's cancel or a server too slow ends the package, as for a
    // full one: no second transfer is started behind it.
    Discard(job);
    return Brought::kStopped;
  }
  // A data connection closed early can still end with a completion reply:
  // only the server's size tells a whole delta from a cut one.
  if (end != TransferEnd::kWhole || length > limit ||
      (server_size >= 0 && length != server_size)) {
    Discard(job);
    PassOver(job, "its transfer did not bring it whole");
    return Brought::kFullNeeded;
  }
  return Brought::kWhole;
}

bool DeltaFetch::Make(const Job& job) {
  FileSystem& files = parts_.files;
  std::string first_bytes;
  try {
    first_bytes = ReadFrontBytes(*files.OpenForRead(job.download));
  } catch (const RunTimeError&) {
    Discard(job);
    throw;
  }
  const std::optional<DeltaFront> front = UsableFront(job, first_bytes);
  if (!front) {
    Discard(job);
    return false;
  }
  PatchJob patch;
  patch.reference_path = job.target;
  patch.patch_path = job.download;
  patch.patch_offset = static_cast<std::int64_t>(front->data_offset);
  patch.output_path = job.made;
  patch.output_limit = static_cast<std::int64_t>(front->header.length);
  bool matches = false;
  try {
    parts_.patcher.Apply(patch);
    // Never installed unless it is exactly the signed file.
    matches = PatchedContentMatches(parts_.crypto, *files.OpenForRead(job.made), front->header);
  } catch (const RunTimeError& error) {
    Discard(job);
    if (!IsDeltaDataError(error.Number())) throw;
    PassOver(job, "it does not apply (error " + std::to_string(error.Number()) + ": " +
                      error.Description() + ")");
    return false;
  }
  if (!matches) {
    Discard(job);
    PassOver(job, "the made file is not the signed one");
    return false;
  }
  parts_.log.Write(
      DeltaAppliedLine(RemoteName(job.remote, job.installed.release), front->header.release));
  return true;
}

}  // namespace kv
