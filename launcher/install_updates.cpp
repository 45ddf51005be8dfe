#include "launcher/install_updates.h"

#include <vector>

#include "common/run_time_error.h"
#include "launcher/packages.h"
#include "launcher/running_instances.h"
#include "package/package_check.h"
#include "platform/ftp_component.h"
#include "platform/zlib_component.h"

namespace kv {

struct UpdateInstaller::Package {
  bool is_client;
  std::string local_file;   // the downloaded package, kept as the next check's reference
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
      {true, kClientPackage.local_file, kClientPackage.ftp_path, parts_.state.ClientExePath,
       kClientPackage.target_name},
      {false, kShellPackage.local_file, kShellPackage.ftp_path, kShellFilePath,
       kShellPackage.target_name},
  };
}

void UpdateInstaller::ShowMessage(const std::string& prompt) {
  parts_.boxes.Show(prompt, MessageButtons::kOk, MessageIcon::kInformation, "");
}

void UpdateInstaller::CleanLeftovers() {
  for (const Package& package : Packages()) {
    if (parts_.files.Delete(UnpackedPath(package.target))) parts_.files.Delete(package.local_file);
  }
}

void UpdateInstaller::DeleteBoth(const Package& package) {
  parts_.files.Delete(UnpackedPath(package.target));
  parts_.files.Delete(package.local_file);
}

void UpdateInstaller::InstallUpdates() {
  SharedState& state = parts_.state;
  parts_.pump.PumpMessages();
  CleanLeftovers();
  const std::vector<Package> packages = Packages();
  const int total = (state.NeedMainUpdate ? 1 : 0) + (state.NeedShellUpdate ? 1 : 0);
  int started = 0;
  bool no_session = false;

  if (state.NeedMainUpdate) {
    if (!parts_.main.CloseRunningInstances(kClientTitlePattern)) {
      parts_.progress.SetCounterText("");
      parts_.progress.SetTransferText(kSkipText);
      ShowMessage(kSkipText);
    } else {
      started = 1;
      if (!FetchAndUnpack(packages[0], 1, total)) no_session = true;
    }
  }
  if (state.NeedShellUpdate && !no_session) {
    FetchAndUnpack(packages[1], started + 1, total);
  }
}

bool UpdateInstaller::FetchAndUnpack(const Package& package, int file_number, int total) {
  ProgressView& progress = parts_.progress;
  progress.SetCounterText("Updating file: " + std::to_string(file_number) + " of " +
                          std::to_string(total));
  parts_.state.CancelTransfer = false;
  parts_.pump.PumpMessages();

  FtpComponent& ftp = parts_.host.FtpClient();
  ftp.SetTimeout(kTimeoutSeconds);
  ftp.SetTransferType(kBinaryTransfer);
  const PasswordLookup lookup =
      parts_.credentials.FtpPassword(settings_.ServerHost, settings_.FtpUser);
  if (lookup.status == PasswordLookup::Status::kRefused) {
    // The password store may not be used: say why instead of trying to log
    // in without it. No session was opened.
    ShowMessage(lookup.message);
    return false;
  }
  if (ftp.Connect(settings_.ServerHost, FtpConnectPort(settings_.FtpPort), settings_.FtpUser,
                  lookup.password) != 0) {
    ShowMessage(kNoSessionText);
    return false;
  }

  if (ftp.GetFile(package.local_file, package.remote_file) != 0) {
    ShowMessage(kFailedText);
    ftp.Disconnect();
    return true;
  }
  progress.SetCounterText("");
  progress.SetTransferText("Updating " + package.target);
  parts_.pump.PumpMessages();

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
    ShowMessage(kFailedText);
    ftp.Disconnect();
    return true;
  }
  try {
    parts_.files.Replace(unpacked, package.target);
  } catch (const RunTimeError&) {
    DeleteBoth(package);
    throw;
  }

  progress.SetTransferText(package.target + " has been updated.");
  parts_.pump.PumpMessages();
  if (package.is_client) progress.SetBarValue(0);
  ftp.Disconnect();
  return true;
}

bool UpdateInstaller::UnpackProvenPackage(const Package& package, const std::string& unpacked) {
  // The header and its signature are checked before a single byte is
  // unpacked: an unproven package never gets to fill the disk.
  std::string first_bytes;
  {
    const auto in = parts_.files.OpenForRead(package.local_file);
    first_bytes = ReadFrontBytes(*in);
  }
  const std::optional<PackageFront> front = CheckedPackageFront(
      parts_.crypto, settings_.PublisherKey, first_bytes, package.target_name);
  if (!front) return false;

  ZlibComponent& zlib = parts_.host.Compressor();
  zlib.SetInputFile(package.local_file);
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
