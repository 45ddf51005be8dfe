#include "launcher/install_updates.h"

#include <chrono>
#include <limits>
#include <vector>

#include "common/run_time_error.h"
#include "launcher/delta_fetch.h"
#include "launcher/ftp_package_transport.h"
#include "launcher/http_package_transport.h"
#include "launcher/user_side_copy.h"
#include "launcher/offer_record.h"
#include "launcher/package_resume.h"
#include "launcher/packages.h"
#include "launcher/running_instances.h"
#include "launcher/update_log.h"
#include "package/package_check.h"
#include "platform/ftp_component.h"
#include "platform/zlib_component.h"
#include "update_service/service_client.h"

namespace kv {

struct UpdateInstaller::Package {
  bool is_client;
  // The kept copy of the last installed package: the next check's
  // reference, and the installed release.
  std::string local_file;
  std::string remote_file;  // its path on the FTP server
  std::string target;       // the file it replaces
  std::string target_name;  // the name the publisher's signature binds
};

namespace {

constexpr const char* kSkipText = "Unable to close current KORVANDEL session. Update Skipped.";
constexpr const char* kFailedText = "Unable to update software.";
constexpr std::int32_t kPackLevel = 6;

// Errors of a package's own data, as opposed to errors of the machine.
bool IsPackageDataError(int number) {
  return number == kErrInputPastEnd || number == kErrCorruptPackage ||
         number == kErrPackageTooLong;
}

}  // namespace

std::vector<UpdateInstaller::Package> UpdateInstaller::Packages() const {
  return {
      {true, kClientPackage.local_file, kClientPackage.ftp_path, parts_.state.client_exe_path,
       kClientPackage.target_name},
      {false, kShellPackage.local_file, kShellPackage.ftp_path, kShellFilePath,
       kShellPackage.target_name},
  };
}

bool UpdateInstaller::UsesService() {
  if (!uses_service_) {
    uses_service_ = parts_.update_service != nullptr && parts_.update_service->Installed();
  }
  return *uses_service_;
}

std::string UpdateInstaller::UserSideOf(const Package& package) {
  return UserSideCopy(UsesService() ? parts_.update_service : nullptr, package.local_file);
}

std::string UpdateInstaller::DownloadOf(const Package& package) {
  return DownloadPath(UserSideOf(package));
}

void UpdateInstaller::ShowMessage(const std::string& prompt) {
  parts_.boxes.Show(prompt, MessageButtons::kOk, MessageIcon::kInformation, "");
}

void UpdateInstaller::CleanLeftovers() {
  // The kept copy is only ever replaced by a package that was installed,
  // so it stays: it still describes what is installed. A download is only
  // unpacked once it is whole, so without an unpacked file it is a
  // transfer cut short, kept to be continued.
  for (const Package& package : Packages()) {
    if (parts_.files.Delete(UnpackedPath(package.target))) {
      parts_.files.Delete(DownloadOf(package));
    }
    // A delta is small and always fetched again from its start.
    parts_.files.Delete(DeltaDownloadPath(UserSideOf(package)));
    parts_.files.Delete(HttpPackageTransport::ValidatorPath(DeltaDownloadPath(UserSideOf(package))));
    parts_.files.Delete(OfferRecordDraftPath(UserSideOf(package)));
  }
}

void UpdateInstaller::DeleteBoth(const Package& package) {
  parts_.files.Delete(UnpackedPath(package.target));
  parts_.files.Delete(DownloadOf(package));
}

std::optional<PackageHeader> UpdateInstaller::InstalledHeader(const Package& package) {
  // A copy that is missing, unreadable or not a package of this format
  // means a first installation. After a delta the kept copy is that delta.
  try {
    if (!parts_.files.FindFirst(package.local_file)) return std::nullopt;
    const auto in = parts_.files.OpenForRead(package.local_file);
    const std::optional<PackageHeader> header = KeptCopyHeader(ReadFrontBytes(*in));
    if (!header || header->target_name != package.target_name) return std::nullopt;
    return header;
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
}

void UpdateInstaller::InstallUpdates() {
  SharedState& state = parts_.state;
  // An Escape before the user's Yes is no answer to the installation; one
  // from now on stops it, between the packages too.
  state.cancel_transfer = false;
  parts_.pump.PumpMessages();
  CleanLeftovers();
  const std::vector<Package> packages = Packages();
  const int total = (state.need_main_update ? 1 : 0) + (state.need_shell_update ? 1 : 0);
  int started = 0;
  bool go_on = true;

  if (state.need_main_update) {
    if (!parts_.main.CloseRunningInstances(kClientTitlePattern)) {
      parts_.progress.SetCounterText("");
      parts_.progress.SetTransferText(kSkipText);
      ShowMessage(kSkipText);
    } else {
      started = 1;
      go_on = FetchAndUnpack(packages[0], 1, total);
    }
  }
  if (state.need_shell_update && go_on && !state.cancel_transfer) {
    FetchAndUnpack(packages[1], started + 1, total);
  }
}

bool UpdateInstaller::FetchAndUnpack(const Package& package, int file_number, int total) {
  ProgressView& progress = parts_.progress;
  const std::string counter_text =
      "Updating file: " + std::to_string(file_number) + " of " + std::to_string(total);
  progress.SetCounterText(counter_text);
  parts_.pump.PumpMessages();

  const std::unique_ptr<PackageTransport> transport = Transport();
  if (!transport->Open()) return false;

  switch (InstallThroughDelta(*transport, package, counter_text)) {
    case DeltaTry::kInstalled:
      Installed(package);
      transport->Close();
      return true;
    case DeltaTry::kStopped:
      ShowMessage(kFailedText);
      transport->Close();
      return false;
    case DeltaTry::kEnded:
      transport->Close();
      return true;
    case DeltaTry::kFullNeeded:
      break;
  }

  // Downloaded beside the kept copy, which stays as it is until the package
  // has been installed.
  const std::string download = DownloadOf(package);
  switch (Download(*transport, package, download)) {
    case Fetched::kWhole:
      break;
    case Fetched::kFailed:
      // What arrived within the bound stays, so that the next run can
      // continue from there.
      ShowMessage(kFailedText);
      transport->Close();
      return true;
    case Fetched::kRefused:
      Record(package, OfferRecord::Outcome::kRefused);
      ShowMessage(kFailedText);
      transport->Close();
      return true;
    case Fetched::kStopped:
      // The user asked to stop, or the server is too slow to wait for: the
      // next package would fare no better. What arrived is continued next
      // time.
      ShowMessage(kFailedText);
      transport->Close();
      return false;
  }
  if (UsesService()) {
    // The service unpacks and tells when.
    ShowUpdating(package);
    InstallThroughService(package);
    transport->Close();
    return true;
  }
  ShowUnpacking(package);

  // Unpacked beside the target and put in its place only once proven, so
  // the installed target is never a half-written or unproven file.
  const std::string unpacked = UnpackedPath(package.target);
  bool proven = false;
  try {
    proven = UnpackProvenPackage(package, unpacked);
  } catch (const RunTimeError&) {
    // A package that could not be handled must not stay as the reference
    // of the next check; the error itself still reaches the caller.
    DeleteBoth(package);
    throw;
  }
  if (!proven) {
    DeleteBoth(package);
    Record(package, OfferRecord::Outcome::kRefused);
    ShowMessage(kFailedText);
    transport->Close();
    return true;
  }
  PutInPlace(package, unpacked, download);
  Installed(package);
  transport->Close();
  return true;
}

std::optional<HandOverResult> UpdateInstaller::HandToService(const Package& package,
                                                            const std::string& file,
                                                            PackageKind kind) {
  const std::unique_ptr<PipeStream> pipe = parts_.update_service->Connect();
  if (!pipe) return std::nullopt;
  return HandPackageToService(*pipe, parts_.files, file, package.target_name, package.target, kind,
                              [&](ServiceStep step) {
                                if (step == ServiceStep::kUnpacking) {
                                  parts_.progress.SetTransferText("Unpacking " +
                                                                  package.local_file);
                                  parts_.pump.PumpMessages();
                                }
                              });
}

void UpdateInstaller::ServiceInstalledNothing(const Package& package,
                                              const std::optional<HandOverResult>& result) {
  std::string why = "the update service could not be reached";
  if (result) {
    switch (result->kind) {
      case HandOverResult::Kind::kFailed:
        Raise(result->error_number);
      case HandOverResult::Kind::kRejected:
        why = "the update service would not take it";
        break;
      case HandOverResult::Kind::kRefused:
        why = "refused by the update service";
        break;
      case HandOverResult::Kind::kNoAnswer:
      case HandOverResult::Kind::kInstalled:
        why = "the update service did not answer";
        break;
    }
  }
  parts_.log.Write(RefusedLine(RemoteOf(package), why));
  ShowMessage(kFailedText);
}

void UpdateInstaller::InstallThroughService(const Package& package) {
  const std::string download = DownloadOf(package);
  const std::optional<HandOverResult> result =
      HandToService(package, download, PackageKind::kFull);
  // The service keeps its own copy of what it installed; the user's
  // download has served its purpose either way. When the service could
  // not be reached or did not answer it is whole and stays: the next run
  // hands it over again.
  if (result && result->kind != HandOverResult::Kind::kNoAnswer) parts_.files.Delete(download);
  if (result && result->kind == HandOverResult::Kind::kInstalled) {
    parts_.log.Write(ReplacedLine(package.target) + " by the update service");
    Installed(package);
    return;
  }
  if (result && result->kind == HandOverResult::Kind::kRefused) {
    Record(package, OfferRecord::Outcome::kRefused);
  }
  ServiceInstalledNothing(package, result);
}

UpdateInstaller::DeltaTry UpdateInstaller::HandDeltaToService(const Package& package,
                                                              const std::string& delta,
                                                              const std::string& delta_remote,
                                                              const std::string& counter_text) {
  ShowUpdating(package);
  std::optional<HandOverResult> result;
  try {
    result = HandToService(package, delta, PackageKind::kDelta);
  } catch (const RunTimeError&) {
    parts_.files.Delete(delta);
    throw;
  }
  // A delta is small and always fetched again from its start.
  parts_.files.Delete(delta);
  if (result && result->kind == HandOverResult::Kind::kInstalled) {
    parts_.log.Write(ReplacedLine(package.target) + " by the update service from " +
                     delta_remote);
    return DeltaTry::kInstalled;
  }
  if (result && result->kind == HandOverResult::Kind::kRefused) {
    // The service proves a delta against the machine's key and its own
    // kept copy; whatever it finds wanting, the full package may still do.
    parts_.log.Write(DeltaPassedOverLine(delta_remote, "refused by the update service"));
    parts_.progress.SetCounterText(counter_text);
    parts_.pump.PumpMessages();
    return DeltaTry::kFullNeeded;
  }
  ServiceInstalledNothing(package, result);
  return DeltaTry::kEnded;
}

void UpdateInstaller::ShowUpdating(const Package& package) {
  parts_.progress.SetCounterText("");
  parts_.progress.SetTransferText("Updating " + package.target);
  parts_.pump.PumpMessages();
}

void UpdateInstaller::ShowUnpacking(const Package& package) {
  ShowUpdating(package);
  parts_.progress.SetTransferText("Unpacking " + package.local_file);
  parts_.pump.PumpMessages();
}

void UpdateInstaller::PutInPlace(const Package& package, const std::string& made,
                                 const std::string& kept) {
  try {
    parts_.files.Replace(made, package.target);
    parts_.log.Write(ReplacedLine(package.target));
    parts_.files.Replace(kept, package.local_file);
  } catch (const RunTimeError&) {
    parts_.files.Delete(made);
    parts_.files.Delete(kept);
    throw;
  }
}

void UpdateInstaller::Installed(const Package& package) {
  Record(package, OfferRecord::Outcome::kInstalled);
  parts_.progress.SetTransferText(package.target + " has been updated.");
  parts_.pump.PumpMessages();
  if (package.is_client) parts_.progress.SetBarValue(0);
}

UpdateInstaller::DeltaTry UpdateInstaller::InstallThroughDelta(PackageTransport& transport,
                                                               const Package& package,
                                                               const std::string& counter_text) {
  if (parts_.patcher == nullptr) return DeltaTry::kFullNeeded;
  // Without a release known to be installed there is nothing to start from.
  const std::optional<PackageHeader> installed = InstalledHeader(package);
  if (!installed) return DeltaTry::kFullNeeded;
  DeltaFetch::Job job;
  job.remote = RemoteOf(package);
  job.target = package.target;
  job.target_name = package.target_name;
  job.installed = *installed;
  if (const auto offer = parts_.state.offers.find(package.local_file);
      offer != parts_.state.offers.end()) {
    job.full_size = offer->second.size;
  }
  job.download = DeltaDownloadPath(UserSideOf(package));
  job.made = UnpackedPath(package.target);

  DeltaFetch delta({parts_.files, parts_.crypto, *parts_.patcher, parts_.log},
                   settings_.publisher_key);
  switch (delta.Bring(transport, job)) {
    case DeltaFetch::Brought::kWhole:
      break;
    case DeltaFetch::Brought::kStopped:
      return DeltaTry::kStopped;
    case DeltaFetch::Brought::kFullNeeded:
      return DeltaTry::kFullNeeded;
  }
  if (UsesService()) {
    // The service proves and applies the delta itself, as it does a
    // package: the program folder is not the user's to write.
    return HandDeltaToService(package, job.download,
                              DeltaFetch::RemoteName(job.remote, job.installed.release),
                              counter_text);
  }
  ShowUnpacking(package);
  if (!delta.Make(job)) {
    // The full package follows under the same counter.
    parts_.progress.SetCounterText(counter_text);
    parts_.pump.PumpMessages();
    return DeltaTry::kFullNeeded;
  }
  PutInPlace(package, job.made, job.download);
  return DeltaTry::kInstalled;
}

std::unique_ptr<PackageTransport> UpdateInstaller::Transport() {
  if (settings_.package_url.empty()) {
    return std::make_unique<FtpPackageTransport>(parts_.host.FtpClient(), parts_.credentials,
                                                 parts_.boxes, parts_.log, settings_, kRateFloor);
  }
  return std::make_unique<HttpPackageTransport>(
      HttpPackageTransport::Parts{parts_.host.ctlIFile(), parts_.files, parts_.progress,
                                  parts_.boxes, parts_.pump, parts_.state, parts_.credentials},
      settings_.package_ca_file, kRateFloor);
}

std::string UpdateInstaller::RemoteOf(const Package& package) const {
  if (settings_.package_url.empty()) return package.remote_file;
  return PackageAddress(settings_.package_url, package.remote_file);
}

UpdateInstaller::Fetched UpdateInstaller::Download(PackageTransport& transport,
                                                   const Package& package,
                                                   const std::string& download) {
  FileSystem& files = parts_.files;
  const std::string remote = RemoteOf(package);
  const std::int64_t server_size = transport.RemoteSize(remote);
  // The front tells, before the bulk of the transfer, whether the package
  // is worth fetching at all and how long it can be.
  std::string server_first;
  const TransferEnd front_read = transport.ReadStart(remote, kMaxPackageFrontSize, server_first);
  if (front_read == TransferEnd::kCancelled || front_read == TransferEnd::kTooSlow) {
    return Fetched::kStopped;
  }
  std::optional<PackageFront> server_front;
  // A look that came back shorter than asked while the server's file is
  // longer was cut on the way: it says nothing about the package, so the
  // transfer goes on bounded by the sizes alone, as when the look fails.
  const bool look_cut = server_size >= 0 && server_first.size() < kMaxPackageFrontSize &&
                        static_cast<std::int64_t>(server_first.size()) < server_size;
  if (front_read == TransferEnd::kWhole && !look_cut) {
    PackageRefusal why = PackageRefusal::kNone;
    server_front = CheckedPackageFront(parts_.crypto, settings_.publisher_key, server_first,
                                       package.target_name, &why);
    if (!server_front || !MayReplaceInstalled(InstalledHeader(package), server_front->header)) {
      parts_.log.Write(RefusedLine(package.remote_file, ReasonFor(package, why, server_front)));
      files.Delete(download);
      return Fetched::kRefused;
    }
  }
  const std::int64_t limit = TransferLimit(package, server_size, server_front);
  transport.SetTransferLimit(limit);

  TransferEnd result = TransferEnd::kResumeRefused;
  std::int64_t from = 0;
  const auto began = std::chrono::steady_clock::now();
  if (server_front) {
    if (const std::int64_t offset =
            ResumePoint(download, server_size, server_first, *server_front);
        offset > 0) {
      result = transport.Resume(download, remote, offset);
      from = offset;
    }
  }
  if (result == TransferEnd::kResumeRefused) {
    from = 0;
    result = transport.Get(download, remote);
  }

  const std::optional<std::int64_t> length = files.FileLength(download);
  parts_.log.Write(TransferLine(
      remote, from, length.value_or(0),
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                            began)
          .count(),
      TransferOutcome(result, limit, server_size, length.value_or(0))));
  if (result == TransferEnd::kTooLong || (limit >= 0 && length && *length > limit)) {
    // More than the server promised or the signed length allows: nothing
    // of it is worth keeping.
    files.Delete(download);
    return Fetched::kRefused;
  }
  if (result == TransferEnd::kLocalWriteFailed) {
    // A full disk is not left full.
    files.Delete(download);
    return Fetched::kFailed;
  }
  if (result == TransferEnd::kCancelled || result == TransferEnd::kTooSlow) {
    return Fetched::kStopped;
  }
  if (result != TransferEnd::kWhole) return Fetched::kFailed;
  // A data connection closed early can still end with a completion reply:
  // only the server's size tells a whole package from a cut one.
  if (server_size >= 0 && length != server_size) return Fetched::kFailed;
  return Fetched::kWhole;
}

std::int64_t UpdateInstaller::TransferLimit(const Package& package, std::int64_t server_size,
                                            const std::optional<PackageFront>& server_front) const {
  std::int64_t limit = -1;
  const auto hold_to = [&limit](std::int64_t bound) {
    if (bound >= 0 && (limit < 0 || bound < limit)) limit = bound;
  };
  hold_to(server_size);
  if (const auto offer = parts_.state.offers.find(package.local_file);
      offer != parts_.state.offers.end()) {
    hold_to(offer->second.size);
  }
  if (server_front) {
    const std::int64_t stream = LongestZlibStream(server_front->header.length);
    const auto front = static_cast<std::int64_t>(server_front->data_offset);
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    hold_to(stream > kLargest - front ? kLargest : front + stream);
  }
  return limit;
}

std::int64_t UpdateInstaller::ResumePoint(const std::string& download,
                                          std::int64_t server_size,
                                          const std::string& server_first,
                                          const PackageFront& server_front) {
  const std::optional<std::int64_t> local_length = parts_.files.FileLength(download);
  if (!local_length || *local_length <= 0 || server_size < 0 || *local_length >= server_size) {
    return 0;
  }
  std::string local_first;
  try {
    const auto in = parts_.files.OpenForRead(download);
    local_first = ReadFrontBytes(*in);
  } catch (const RunTimeError&) {
    return 0;  // an unreadable download is fetched again
  }
  PartialDownload partial;
  partial.local_length = *local_length;
  partial.server_size = server_size;
  partial.local_first_bytes = local_first;
  partial.server_first_bytes = server_first;
  partial.server_front_length = server_front.data_offset;
  return ResumeOffset(partial);
}

std::string UpdateInstaller::ReasonFor(const Package& package, PackageRefusal front_refusal,
                                       const std::optional<PackageFront>& front) {
  if (!front) return RefusalText(front_refusal);
  const std::optional<PackageHeader> installed = InstalledHeader(package);
  const PackageRefusal why = ReplaceRefusal(installed, front->header);
  return installed ? RefusalText(why, &*installed, &front->header) : RefusalText(why);
}

void UpdateInstaller::Record(const Package& package, OfferRecord::Outcome outcome) {
  const auto offer = parts_.state.offers.find(package.local_file);
  if (offer == parts_.state.offers.end()) return;  // no check told what the server offered
  WriteOfferRecord(parts_.files, UserSideOf(package), {outcome, offer->second});
  parts_.log.Write(RecordLine(package.local_file, outcome));
}

bool UpdateInstaller::UnpackProvenPackage(const Package& package, const std::string& unpacked) {
  // The header and its signature are checked before a single byte is
  // unpacked: an unproven package never gets to fill the disk.
  std::string first_bytes;
  {
    const auto in = parts_.files.OpenForRead(DownloadOf(package));
    first_bytes = ReadFrontBytes(*in);
  }
  PackageRefusal why = PackageRefusal::kNone;
  const std::optional<PackageFront> front = CheckedPackageFront(
      parts_.crypto, settings_.publisher_key, first_bytes, package.target_name, &why);
  if (!front) {
    parts_.log.Write(RefusedLine(package.remote_file, ReasonFor(package, why, front)));
    return false;
  }
  // A server must not take back a fix by offering an older release, nor
  // pass other content off as the installed release.
  if (!MayReplaceInstalled(InstalledHeader(package), front->header)) {
    parts_.log.Write(RefusedLine(package.remote_file, ReasonFor(package, why, front)));
    return false;
  }

  ZlibComponent& zlib = parts_.host.Compressor();
  zlib.SetInputFile(DownloadOf(package));
  zlib.SetOutputFile(unpacked);
  zlib.SetCompressionLevel(kPackLevel);
  zlib.SetInputOffset(static_cast<std::int64_t>(front->data_offset));
  zlib.SetOutputLimit(static_cast<std::int64_t>(front->header.length));
  try {
    zlib.Decompress();
  } catch (const RunTimeError& error) {
    if (IsPackageDataError(error.Number())) {
      parts_.log.Write(RefusedLine(package.remote_file,
                                   RefusalText(PackageRefusal::kDamagedData) + " (error " +
                                       std::to_string(error.Number()) + ": " +
                                       error.Description() + ")"));
      return false;
    }
    throw;
  }
  const auto content = parts_.files.OpenForRead(unpacked);
  if (!ContentMatchesHeader(parts_.crypto, *content, front->header, &why)) {
    parts_.log.Write(RefusedLine(package.remote_file, RefusalText(why)));
    return false;
  }
  return true;
}

}  // namespace kv
