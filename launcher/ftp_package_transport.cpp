/*
 * Implements the FTP side of the package transport. Open configures the component's timeout,
 * binary transfer type and rate floor, looks up the password and connects, and reports each
 * failure in the log and in a message box. The transfer calls hand the component's integer results
 * to EndOf, which turns them into TransferEnd values for the caller.
 */
#include "launcher/ftp_package_transport.h"

#include "launcher/update_log.h"

namespace kv {
namespace {

constexpr const char* kNoSessionText = "Unable to establish FTP session.";
constexpr std::int32_t kTimeoutSeconds = 30;
constexpr std::int32_t kBinaryTransfer = 2;

// 0 alone is a whole transfer; any code not listed, unknown ones included, becomes kFailed.
TransferEnd EndOf(std::int32_t result) {
  switch (result) {
    case 0:
      return TransferEnd::kWhole;
    case kFtpResumeRefused:
      return TransferEnd::kResumeRefused;
    case kFtpTransferTooLong:
      return TransferEnd::kTooLong;
    case kFtpLocalWriteFailed:
      return TransferEnd::kLocalWriteFailed;
    case kFtpTooSlow:
      return TransferEnd::kTooSlow;
    case kFtpCancelled:
      return TransferEnd::kCancelled;
    default:
      return TransferEnd::kFailed;
  }
}

}  // namespace

// The component is configured before the password lookup, so these settings are already in place
// even when Open returns false.
bool FtpPackageTransport::Open() {
  ftp_.SetTimeout(kTimeoutSeconds);
  ftp_.SetTransferType(kBinaryTransfer);
  ftp_.SetRateFloor(floor_);
  const PasswordLookup lookup =
      credentials_.FtpPassword(settings_.server_host, settings_.ftp_user);
  // Any status other than kRefused goes on to connect with whatever password the lookup returned.
  if (lookup.status == PasswordLookup::Status::kRefused) {
    // The password store may not be used: say why instead of trying to log
    // in without it. No session was opened.
    log_.Write(PasswordRefusedLine(lookup.message));
    boxes_.Show(lookup.message, MessageButtons::kOk, MessageIcon::kInformation, "");
    return false;
  }
  // The session line is written before connecting, so a failed attempt leaves both the attempt and
  // its code in the log.
  log_.Write(FtpSessionLine(settings_.server_host, FtpConnectPort(settings_.ftp_port),
                            settings_.ftp_user));
  // A nonzero result is a failure: the box shows a fixed text, and only the log carries the code.
  if (const std::int32_t connected = ftp_.Connect(
          settings_.server_host, FtpConnectPort(settings_.ftp_port), settings_.ftp_user,
          lookup.password);
      connected != 0) {
    log_.Write(FtpConnectFailedLine(settings_.server_host, connected));
    boxes_.Show(kNoSessionText, MessageButtons::kOk, MessageIcon::kInformation, "");
    return false;
  }
  return true;
}

// Here, as in Get and Resume, a kFtpCancelled result, such as one from a cancel the notification
// handlers carried out, reaches the caller as kCancelled.
TransferEnd FtpPackageTransport::ReadStart(const std::string& remote, std::size_t count,
                                           std::string& bytes) {
  return EndOf(ftp_.ReadRemoteStart(remote, count, bytes));
}

TransferEnd FtpPackageTransport::Get(const std::string& download, const std::string& remote) {
  return EndOf(ftp_.GetFile(download, remote));
}

TransferEnd FtpPackageTransport::Resume(const std::string& download, const std::string& remote,
                                        std::int64_t offset) {
  return EndOf(ftp_.ResumeFile(download, remote, offset));
}

}  // namespace kv
