/*
 * Runs one install connection for the update service. Serve reads the request frame, matches the
 * target against the machine's program folder, takes the one-at-a-time busy flag and calls
 * Install. Install buffers data frames until the package front can be proven, streams the rest
 * into the incoming file, unpacks it through Make and swaps the result into place. ProveFull and
 * ProveDelta judge the front against the publisher key and the kept copy that KeptHeader reads,
 * and return the offset and bound that Install and Make rely on. Serve deletes the work files on
 * any outcome but kInstalled, and CleanLeftovers deletes the same files at start.
 */
#include "update_service/service_session.h"

#include <limits>
#include <memory>

#include "common/run_time_error.h"
#include "package/delta_check.h"
#include "package/package_check.h"

namespace kv {
namespace {

constexpr std::int32_t kPackLevel = 6;

// These errors mean the package's own bytes do not unpack, and Make turns them into a refusal. Any
// other error is rethrown and reported by Serve as kFailed with its number.
bool IsPackageDataError(int number) {
  return number == kErrInputPastEnd || number == kErrCorruptPackage ||
         number == kErrPackageTooLong;
}

// Errors of a delta's own data, or of one that does not fit the target.
bool IsDeltaDataError(int number) {
  return number == kErrInputPastEnd || number == kErrCorruptDelta ||
         number == kErrPackageTooLong || number == kErrDeltaTooLarge;
}

// Slashes become backslashes, A to Z become lower case, and a backslash after another is dropped,
// so "C:/Prog//KV32.exe" becomes "c:\prog\kv32.exe". Other characters stay as they are.
std::string PathKey(const std::string& path) {
  std::string key;
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;
    key.push_back(c);
  }
  return key;
}

// Releases the one-request-at-a-time flag however the request ends.
class BusyFlag {
 public:
  explicit BusyFlag(std::atomic<bool>& flag) : flag_(flag) {}
  ~BusyFlag() { flag_.store(false); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// Where the bytes of a request's data frames stand.
enum class Feed { kMore, kWhole, kLeft, kBroken };

}  // namespace

// An empty expected path never matches.
bool SameDrivePath(const std::string& path, const std::string& expected) {
  return !expected.empty() && PathKey(path) == PathKey(expected);
}

std::optional<UpdateService::TargetFiles> UpdateService::FilesFor(
    const std::string& target_name) const {
  // Nothing is served without a recorded program folder.
  if (settings_.program_folder.empty()) return std::nullopt;
  const std::string folder = settings_.program_folder + "\\";
  std::string kept;
  if (target_name == "kv32.exe") {
    kept = "kv32.upd";
  } else if (target_name == "_shell") {
    kept = "_shell.upd";
  } else {
    return std::nullopt;
  }
  // For "kv32.exe" in folder F this gives target F\kv32.exe, kept copy F\kv32.upd, incoming
  // F\kv32.upd.incoming and unpacked F\kv32.exe.new.
  return TargetFiles{folder + target_name, folder + kept, folder + kept + ".incoming",
                     folder + target_name + ".new"};
}

void UpdateService::CleanLeftovers() {
  // Only the work files are removed; the target and the kept copy of each served name stay.
  for (const char* name : {"kv32.exe", "_shell"}) {
    if (const auto files = FilesFor(name)) DeleteWork(*files);
  }
}

void UpdateService::DeleteWork(const TargetFiles& files) {
  parts_.files.Delete(files.incoming);
  parts_.files.Delete(files.unpacked);
}

std::optional<PackageHeader> UpdateService::KeptHeader(const TargetFiles& files,
                                                       const std::string& name) {
  try {
    // A missing kept copy, a read error, an unreadable header or a header for another target all
    // give nothing.
    if (!parts_.files.FindFirst(files.kept_copy)) return std::nullopt;
    const auto in = parts_.files.OpenForRead(files.kept_copy);
    // After a delta the kept copy is that delta.
    const std::optional<PackageHeader> header = KeptCopyHeader(ReadFrontBytes(*in));
    if (!header || header->target_name != name) return std::nullopt;
    return header;
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
}

std::optional<OutcomeReport> UpdateService::Serve(PipeStream& pipe) {
  // A stream that ends or breaks before the first whole frame gets no answer at all.
  const std::optional<Frame> first = ReadFrame(pipe);
  if (!first) return std::nullopt;
  // The outcome frame is sent without checking whether the write succeeded, and the report is
  // returned either way.
  const auto answer = [&pipe](OutcomeReport report) {
    WriteFrame(pipe, FrameType::kOutcome, OutcomePayload(report));
    return report;
  };
  const std::optional<InstallRequest> request =
      first->type == FrameType::kRequest ? ParseRequest(first->payload) : std::nullopt;
  if (!request) return answer({ServiceOutcome::kBadRequest});
  // Only the folder the setup recorded is served, whatever folder the
  // user's own settings name.
  const std::optional<TargetFiles> files = FilesFor(request->target_name);
  if (!files || !SameDrivePath(request->target_path, files->target)) {
    return answer({ServiceOutcome::kBadRequest});
  }
  // The exchange tests and sets in one step. A request that loses answers kBusy without making a
  // BusyFlag, so it never clears the flag held by the running request.
  if (busy_.exchange(true)) return answer({ServiceOutcome::kBusy});
  bool launcher_left = false;
  OutcomeReport report{ServiceOutcome::kFailed};
  {
    // Free again before the outcome is sent: the launcher's next request
    // follows it at once.
    BusyFlag release(busy_);
    // Only RunTimeError becomes kFailed here. Any other exception still runs BusyFlag's
    // destructor, so the flag is freed.
    try {
      report = Install(pipe, *request, *files, launcher_left);
    } catch (const RunTimeError& error) {
      report = {ServiceOutcome::kFailed, error.Number()};
    }
    // Every outcome but kInstalled, kFailed included, removes the incoming and unpacked files.
    if (report.outcome != ServiceOutcome::kInstalled) DeleteWork(*files);
  }
  // A launcher that vanished in the middle of the data gets no outcome frame.
  if (launcher_left) return std::nullopt;
  return answer(report);
}

OutcomeReport UpdateService::Install(PipeStream& pipe, const InstallRequest& request,
                                     const TargetFiles& files, bool& launcher_left) {
  const std::uint64_t length = request.package_length;
  // A zero or oversized declared length is refused before any data frame is read.
  if (length == 0 || length > kMaxServicePackageSize) return {ServiceOutcome::kRefused};

  std::uint64_t received = 0;
  std::string held;  // bytes not yet written
  // Empty data frames are refused, so each kMore adds at least one byte and both loops below make
  // progress. A frame may not run past the declared length. If ReadFrame fails for any reason, a
  // closed stream included, this counts as the launcher leaving.
  const auto next = [&]() {
    if (received == length) return Feed::kWhole;
    const std::optional<Frame> frame = ReadFrame(pipe);
    if (!frame) return Feed::kLeft;
    if (frame->type != FrameType::kData || frame->payload.empty() ||
        frame->payload.size() > length - received) {
      return Feed::kBroken;
    }
    received += frame->payload.size();
    held += frame->payload;
    return Feed::kMore;
  };
  // kLeft and kBroken both report kBadRequest; only kLeft also keeps Serve from answering.
  const auto stop = [&](Feed feed) {
    if (feed == Feed::kLeft) launcher_left = true;
    return OutcomeReport{ServiceOutcome::kBadRequest};
  };

  // Nothing is written before the front is proven with the machine's key.
  const std::uint64_t front_wanted = std::min<std::uint64_t>(kMaxPackageFrontSize, length);
  // While held is short of front_wanted, received equals held.size() and is below length, so next
  // cannot return kWhole here. A 100-byte package shorter than the front size waits for all 100
  // bytes. The last frame may overshoot front_wanted, and all of held goes to the proof.
  while (held.size() < front_wanted) {
    if (const Feed feed = next(); feed != Feed::kMore) return stop(feed);
  }
  const std::optional<Proven> proven = request.kind == PackageKind::kDelta
                                           ? ProveDelta(request, files, held)
                                           : ProveFull(request, files, held);
  // The declared length must also fit the bound that the proven header allows.
  if (!proven || length > static_cast<std::uint64_t>(proven->length_bound)) {
    return {ServiceOutcome::kRefused};
  }

  {
    // The first pass writes the bytes already held for the proof. After that each frame is written
    // as it arrives, so held never grows beyond one frame.
    const std::unique_ptr<OutputFile> out = parts_.files.OpenForWrite(files.incoming, false);
    for (;;) {
      out->Write(held.data(), held.size());
      held.clear();
      const Feed feed = next();
      if (feed == Feed::kWhole) break;
      if (feed != Feed::kMore) return stop(feed);
    }
    // The file is synced only once the declared length has fully arrived. An early stop leaves the
    // file for Serve to delete.
    out->Sync();
  }

  WriteFrame(pipe, FrameType::kStep, StepPayload(ServiceStep::kUnpacking));
  // A package whose data do not unpack is refused. Errors of the machine leave Make as exceptions
  // and become kFailed in Serve.
  if (!Make(request, files, *proven)) return {ServiceOutcome::kRefused};
  {
    const auto made = parts_.files.OpenForRead(files.unpacked);
    // Before anything is replaced, the unpacked file must match the proven header, not what the
    // launcher claimed.
    if (!ContentMatchesHeader(parts_.crypto, *made, proven->made)) {
      return {ServiceOutcome::kRefused};
    }
  }
  // The target is replaced before the kept copy, so the kept copy changes only once the new target
  // is in place.
  parts_.files.Replace(files.unpacked, files.target);
  // The delta, like a package, becomes the kept copy: it names the release
  // it made, which the next check and the next package are measured by.
  parts_.files.Replace(files.incoming, files.kept_copy);
  WriteFrame(pipe, FrameType::kStep, StepPayload(ServiceStep::kReplaced));
  return {ServiceOutcome::kInstalled};
}

std::optional<UpdateService::Proven> UpdateService::ProveFull(const InstallRequest& request,
                                                             const TargetFiles& files,
                                                             std::string_view first_bytes) {
  const std::optional<PackageFront> front = CheckedPackageFront(
      parts_.crypto, settings_.publisher_key, first_bytes, request.target_name);
  if (!front || !MayReplaceInstalled(KeptHeader(files, request.target_name), front->header)) {
    return std::nullopt;
  }
  // The bound is the front plus the longest zlib stream that could make header.length bytes. The
  // sum stops at the int64 maximum instead of overflowing.
  const std::int64_t stream = LongestZlibStream(front->header.length);
  const auto front_size = static_cast<std::int64_t>(front->data_offset);
  Proven proven;
  proven.data_offset = front_size;
  proven.length_bound = stream > std::numeric_limits<std::int64_t>::max() - front_size
                            ? std::numeric_limits<std::int64_t>::max()
                            : front_size + stream;
  proven.made = front->header;
  return proven;
}

std::optional<UpdateService::Proven> UpdateService::ProveDelta(const InstallRequest& request,
                                                              const TargetFiles& files,
                                                              std::string_view first_bytes) {
  // A delta starts from the installed release only: without the service's
  // own record of it there is nothing to start from.
  InstalledTarget installed;
  installed.package = KeptHeader(files, request.target_name);
  if (!installed.package) return std::nullopt;
  try {
    // The installed target's length and SHA-256 let CheckDeltaFront demand that the delta starts
    // from exactly this file.
    const FileDigest target = DigestOf(parts_.crypto, *parts_.files.OpenForRead(files.target));
    installed.file_length = target.length;
    installed.file_sha256 = target.sha256;
  } catch (const RunTimeError&) {
    return std::nullopt;  // the full package needs no installed file
  }
  const DeltaVerdict verdict = CheckDeltaFront(parts_.crypto, settings_.publisher_key,
                                               first_bytes, request.target_name, installed);
  if (!verdict.front) return std::nullopt;
  Proven proven;
  proven.data_offset = static_cast<std::int64_t>(verdict.front->data_offset);
  proven.length_bound = LongestDelta(verdict.front->data_offset, verdict.front->header.length);
  // The header the delta will produce, as given by ResultingPackageHeader; Install later checks
  // the unpacked file against it.
  proven.made = ResultingPackageHeader(verdict.front->header);
  return proven;
}

bool UpdateService::Make(const InstallRequest& request, const TargetFiles& files,
                         const Proven& proven) {
  // The patch reads the delta from data_offset in the incoming file, after its front. Its output
  // may not pass the length the proven header names.
  if (request.kind == PackageKind::kDelta) {
    PatchJob patch;
    patch.reference_path = files.target;
    patch.patch_path = files.incoming;
    patch.patch_offset = proven.data_offset;
    patch.output_path = files.unpacked;
    patch.output_limit = static_cast<std::int64_t>(proven.made.length);
    try {
      parts_.patcher.Apply(patch);
    } catch (const RunTimeError& error) {
      // A delta-data error means refusal. Any other error is rethrown and becomes kFailed in
      // Serve.
      if (IsDeltaDataError(error.Number())) return false;
      throw;
    }
    return true;
  }
  ZlibComponent& zlib = parts_.zlib;
  zlib.SetInputFile(files.incoming);
  zlib.SetOutputFile(files.unpacked);
  zlib.SetCompressionLevel(kPackLevel);
  // Decompression starts after the package front and stops at the proven length.
  zlib.SetInputOffset(proven.data_offset);
  zlib.SetOutputLimit(static_cast<std::int64_t>(proven.made.length));
  try {
    zlib.Decompress();
  } catch (const RunTimeError& error) {
    if (IsPackageDataError(error.Number())) return false;
    throw;
  }
  return true;
}

}  // namespace kv
