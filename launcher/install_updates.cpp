#include "launcher/install_updates.h"

#include <limits>
#include <vector>

#include "common/run_time_error.h"
#include "launcher/offer_record.h"
#include "launcher/package_resume.h"
#include "launcher/packages.h"
#include "launcher/running_instances.h"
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
constexpr const char* kNoSessionText = "Unable to establish FTP session.";
constexpr const char* kFailedText = "Unable to update software.";
constexpr std::int32_t kTimeoutSeconds = 30;
constexpr std::int32_t kBinaryTransfer = 2;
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

std::string UpdateInstaller::DownloadOf(const Package& package) {
  if (!UsesService()) return DownloadPath(package.local_file);
  // The program folder is not the user's to write: the package waits in a
  // folder of the user's until the service takes its bytes.
  const std::size_t slash = package.local_file.find_last_of("\\/");
  return DownloadPath(parts_.update_service->DownloadFolder() + "\\" +
                      package.local_file.substr(slash + 1));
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
    parts_.files.Delete(OfferRecordDraftPath(package.local_file));
  }
}

void UpdateInstaller::DeleteBoth(const Package& package) {
  parts_.files.Delete(UnpackedPath(package.target));
  parts_.files.Delete(DownloadOf(package));
}

std::optional<PackageHeader> UpdateInstaller::InstalledHeader(const Package& package) {
  // A copy that is missing, unreadable or not a package of this format
  // means a first installation.
  try {
    if (!parts_.files.FindFirst(package.local_file)) return std::nullopt;
    const auto in = parts_.files.OpenForRead(package.local_file);
    const std::optional<PackageFront> front = ReadPackageFront(ReadFrontBytes(*in));
    if (!front || front->header.target_name != package.target_name) return std::nullopt;
    return front->header;
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
}

void UpdateInstaller::InstallUpdates() {
  SharedState& state = parts_.state;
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
  if (state.need_shell_update && go_on) {
    FetchAndUnpack(packages[1], started + 1, total);
  }
}

bool UpdateInstaller::FetchAndUnpack(const Package& package, int file_number, int total) {
  ProgressView& progress = parts_.progress;
  progress.SetCounterText("Updating file: " + std::to_string(file_number) + " of " +
                          std::to_string(total));
  parts_.state.cancel_transfer = false;
  parts_.pump.PumpMessages();

  FtpComponent& ftp = parts_.host.FtpClient();
  ftp.SetTimeout(kTimeoutSeconds);
  ftp.SetTransferType(kBinaryTransfer);
  ftp.SetRateFloor(kRateFloor);
  const PasswordLookup lookup =
      parts_.credentials.FtpPassword(settings_.server_host, settings_.ftp_user);
  if (lookup.status == PasswordLookup::Status::kRefused) {
    // The password store may not be used: say why instead of trying to log
    // in without it. No session was opened.
    ShowMessage(lookup.message);
    return false;
  }
  if (ftp.Connect(settings_.server_host, FtpConnectPort(settings_.ftp_port), settings_.ftp_user,
                  lookup.password) != 0) {
    ShowMessage(kNoSessionText);
    return false;
  }

  // Downloaded beside the kept copy, which stays as it is until the package
  // has been installed.
  const std::string download = DownloadOf(package);
  switch (Download(ftp, package, download)) {
    case Fetched::kWhole:
      break;
    case Fetched::kFailed:
      // What arrived within the bound stays, so that the next run can
      // continue from there.
      ShowMessage(kFailedText);
      ftp.Disconnect();
      return true;
    case Fetched::kRefused:
      Record(package, OfferRecord::Outcome::kRefused);
      ShowMessage(kFailedText);
      ftp.Disconnect();
      return true;
    case Fetched::kStopped:
      // The user asked to stop, or the server is too slow to wait for: the
      // next package would fare no better. What arrived is continued next
      // time.
      ShowMessage(kFailedText);
      ftp.Disconnect();
      return false;
  }
  progress.SetCounterText("");
  progress.SetTransferText("Updating " + package.target);
  parts_.pump.PumpMessages();

  if (UsesService()) {
    InstallThroughService(*parts_.update_service, package);
    ftp.Disconnect();
    return true;
  }

  // Unpacked beside the target and put in its place only once proven, so
  // the installed target is never a half-written or unproven file.
  const std::string unpacked = UnpackedPath(package.target);
  progress.SetTransferText("Unpacking " + package.local_file);
  parts_.pump.PumpMessages();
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
    ftp.Disconnect();
    return true;
  }
  try {
    parts_.files.Replace(unpacked, package.target);
    parts_.files.Replace(download, package.local_file);
  } catch (const RunTimeError&) {
    DeleteBoth(package);
    throw;
  }
  Record(package, OfferRecord::Outcome::kInstalled);

  progress.SetTransferText(package.target + " has been updated.");
  parts_.pump.PumpMessages();
  if (package.is_client) progress.SetBarValue(0);
  ftp.Disconnect();
  return true;
}

void UpdateInstaller::InstallThroughService(UpdateServiceConnector& service,
                                            const Package& package) {
  ProgressView& progress = parts_.progress;
  const std::string download = DownloadOf(package);
  const std::unique_ptr<PipeStream> pipe = service.Connect();
  if (!pipe) {
    // The download is whole and stays: the next run hands it over again.
    ShowMessage(kFailedText);
    return;
  }
  const HandOverResult result = HandPackageToService(
      *pipe, parts_.files, download, package.target_name, package.target,
      [&](ServiceStep step) {
        if (step == ServiceStep::kUnpacking) {
          progress.SetTransferText("Unpacking " + package.local_file);
          parts_.pump.PumpMessages();
        }
      });
  // The service keeps its own copy of what it installed; the user's
  // download has served its purpose either way.
  if (result.kind != HandOverResult::Kind::kNoAnswer) parts_.files.Delete(download);
  switch (result.kind) {
    case HandOverResult::Kind::kInstalled:
      Record(package, OfferRecord::Outcome::kInstalled);
      progress.SetTransferText(package.target + " has been updated.");
      parts_.pump.PumpMessages();
      if (package.is_client) progress.SetBarValue(0);
      return;
    case HandOverResult::Kind::kRefused:
      Record(package, OfferRecord::Outcome::kRefused);
      ShowMessage(kFailedText);
      return;
    case HandOverResult::Kind::kFailed:
      Raise(result.error_number);
    case HandOverResult::Kind::kRejected:
    case HandOverResult::Kind::kNoAnswer:
      ShowMessage(kFailedText);
      return;
  }
}

UpdateInstaller::Fetched UpdateInstaller::Download(FtpComponent& ftp, const Package& package,
                                                   const std::string& download) {
  FileSystem& files = parts_.files;
  const std::int64_t server_size = ftp.RemoteFileSize(package.remote_file);
  // The front tells, before the bulk of the transfer, whether the package
  // is worth fetching at all and how long it can be.
  std::string server_first;
  const std::int32_t front_read =
      ftp.ReadRemoteStart(package.remote_file, kMaxPackageFrontSize, server_first);
  if (front_read == kFtpCancelled || front_read == kFtpTooSlow) return Fetched::kStopped;
  std::optional<PackageFront> server_front;
  if (front_read == 0) {
    server_front = CheckedPackageFront(parts_.crypto, settings_.publisher_key, server_first,
                                       package.target_name);
    if (!server_front || !MayReplaceInstalled(InstalledHeader(package), server_front->header)) {
      files.Delete(download);
      return Fetched::kRefused;
    }
  }
  const std::int64_t limit = TransferLimit(package, server_size, server_front);
  ftp.SetTransferLimit(limit);

  std::int32_t result = kFtpResumeRefused;
  if (server_front) {
    if (const std::int64_t offset =
            ResumePoint(download, server_size, server_first, *server_front);
        offset > 0) {
      result = ftp.ResumeFile(download, package.remote_file, offset);
    }
  }
  if (result == kFtpResumeRefused) result = ftp.GetFile(download, package.remote_file);

  const std::optional<std::int64_t> length = files.FileLength(download);
  if (result == kFtpTransferTooLong || (limit >= 0 && length && *length > limit)) {
    // More than the server promised or the signed length allows: nothing
    // of it is worth keeping.
    files.Delete(download);
    return Fetched::kRefused;
  }
  if (result == kFtpLocalWriteFailed) {
    // A full disk is not left full.
    files.Delete(download);
    return Fetched::kFailed;
  }
  if (result == kFtpCancelled || result == kFtpTooSlow) return Fetched::kStopped;
  if (result != 0) return Fetched::kFailed;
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

void UpdateInstaller::Record(const Package& package, OfferRecord::Outcome outcome) {
  const auto offer = parts_.state.offers.find(package.local_file);
  if (offer == parts_.state.offers.end()) return;  // no check told what the server offered
  WriteOfferRecord(parts_.files, package.local_file, {outcome, offer->second});
}

bool UpdateInstaller::UnpackProvenPackage(const Package& package, const std::string& unpacked) {
  // The header and its signature are checked before a single byte is
  // unpacked: an unproven package never gets to fill the disk.
  std::string first_bytes;
  {
    const auto in = parts_.files.OpenForRead(DownloadOf(package));
    first_bytes = ReadFrontBytes(*in);
  }
  const std::optional<PackageFront> front = CheckedPackageFront(
      parts_.crypto, settings_.publisher_key, first_bytes, package.target_name);
  if (!front) return false;
  // A server must not take back a fix by offering an older release, nor
  // pass other content off as the installed release.
  if (!MayReplaceInstalled(InstalledHeader(package), front->header)) return false;

  ZlibComponent& zlib = parts_.host.Compressor();
  zlib.SetInputFile(DownloadOf(package));
  zlib.SetOutputFile(unpacked);
  zlib.SetCompressionLevel(kPackLevel);
  zlib.SetInputOffset(static_cast<std::int64_t>(front->data_offset));
  zlib.SetOutputLimit(static_cast<std::int64_t>(front->header.length));
  try {
    zlib.Decompress();
  } catch (const RunTimeError& error) {
    if (IsPackageDataError(error.Number())) return false;
    throw;
  }
  const auto content = parts_.files.OpenForRead(unpacked);
  return ContentMatchesHeader(parts_.crypto, *content, front->header);
}

}  // namespace kv
