/*
 * Each function here only formats its arguments into one run log line and has no other effect. The
 * two TransferOutcome overloads share one wording: the TransferEnd overload maps each end onto the
 * FTP component's result codes and calls the integer overload, so a transfer over either road is
 * described the same way in the log.
 */
#include "launcher/update_log.h"

#include "platform/ftp_component.h"

namespace kv {

std::string OnlineLine(bool online) {
  return online ? "online: checking for updates" : "offline: no update check";
}

std::string UpdatingOffLine() { return "updating is switched off: no update check"; }

std::string LockLine(InstallationLock::Result result) {
  switch (result) {
    case InstallationLock::Result::kTaken:
      return "installation lock taken";
    case InstallationLock::Result::kBusy:
      return "installation lock busy: another launcher is updating this installation";
    case InstallationLock::Result::kUnavailable:
      return "installation lock unavailable: going on without one";
  }
  // Reached only for a value outside the three named results, since the switch above has no
  // default.
  return "installation lock: unknown answer";
}

std::string WaitedForLockLine() {
  return "waited for another launcher, which starts the client: this one ends quietly";
}

std::string ProbeLine(const std::string& address, std::int32_t status, std::int64_t size,
                      const std::string& date_text, std::int64_t elapsed_ms) {
  // The date text is quoted, so an empty Last-Modified still shows in the line as "".
  return "probe " + address + ": status " + std::to_string(status) + ", size " +
         std::to_string(size) + ", date \"" + date_text + "\", " + std::to_string(elapsed_ms) +
         " ms";
}

std::string OfferLine(const std::string& address, bool offered, const std::string& why) {
  // For example, OfferLine("a", true, "size differs") gives "update offered: a: size differs".
  return std::string(offered ? "update offered: " : "no update: ") + address + ": " + why;
}

std::string FtpSessionLine(const std::string& host, std::int32_t port, const std::string& user) {
  return "FTP session to " + host + " port " + std::to_string(port) + " as \"" + user + "\"";
}

std::string FtpConnectFailedLine(const std::string& host, std::int32_t result) {
  return "FTP session to " + host + " failed (result " + std::to_string(result) + ")";
}

std::string PasswordRefusedLine(const std::string& message) {
  return "FTP password store refused: " + message;
}

std::string TransferOutcome(std::int32_t result, std::int64_t limit, std::int64_t server_size,
                            std::int64_t length) {
  // The bound is tested before the switch, so a length past a non-negative limit reads as too long
  // even when the result is 0. For example, with limit 100, length 120 and result 0 the text is
  // "too long for its bound of 100 bytes".
  if (result == kFtpTransferTooLong || (limit >= 0 && length > limit)) {
    return "too long for its bound of " + std::to_string(limit) + " bytes";
  }
  switch (result) {
    case 0:
      // A result of 0 still counts as cut short when the server gave a size and the local file's
      // length differs from it; a negative server size skips this test.
      if (server_size >= 0 && length != server_size) {
        return "cut short: " + std::to_string(length) + " of " + std::to_string(server_size) +
               " bytes";
      }
      return "whole";
    case kFtpLocalWriteFailed:
      return "the local file could not be written";
    case kFtpTooSlow:
      return "too slow";
    case kFtpCancelled:
      return "cancelled";
    default:
      return "failed (result " + std::to_string(result) + ")";
  }
}

std::string TransferOutcome(TransferEnd end, std::int64_t limit, std::int64_t server_size,
                            std::int64_t length) {
  switch (end) {
    case TransferEnd::kWhole:
      return TransferOutcome(0, limit, server_size, length);
    case TransferEnd::kTooLong:
      return TransferOutcome(kFtpTransferTooLong, limit, server_size, length);
    case TransferEnd::kLocalWriteFailed:
      return TransferOutcome(kFtpLocalWriteFailed, limit, server_size, length);
    case TransferEnd::kTooSlow:
      return TransferOutcome(kFtpTooSlow, limit, server_size, length);
    case TransferEnd::kCancelled:
      return TransferOutcome(kFtpCancelled, limit, server_size, length);
    // An end not named above still reads as too long when the length passed a non-negative limit.
    // Otherwise the text is only "failed", because there is no result number to show.
    default:
      if (limit >= 0 && length > limit) return TransferOutcome(kFtpTransferTooLong, limit, 0, length);
      return "failed";
  }
}

std::string TransferLine(const std::string& remote_file, std::int64_t from, std::int64_t length,
                         std::int64_t elapsed_ms, const std::string& outcome) {
  // Only the bytes past `from` count as received, as for a resumed transfer. A length at or below
  // `from` gives 0 rather than a negative count.
  const std::int64_t received = length > from ? length - from : 0;
  // Bytes per second: for example, 5000 bytes in 2000 ms gives 2500. With 0 ms the received count
  // itself is used, so nothing is divided by zero.
  const std::int64_t rate = elapsed_ms > 0 ? received * 1000 / elapsed_ms : received;
  return "transfer " + remote_file + ": " + std::to_string(received) + " bytes from " +
         std::to_string(from) + " in " + std::to_string(elapsed_ms) + " ms (" +
         std::to_string(rate) + " bytes/s): " + outcome;
}

std::string RefusedLine(const std::string& remote_file, const std::string& reason) {
  return "package " + remote_file + " refused: " + reason;
}

std::string DeltaPassedOverLine(const std::string& remote_file, const std::string& reason) {
  return "delta " + remote_file + " passed over, the full package follows: " + reason;
}

std::string DeltaAppliedLine(const std::string& remote_file, std::uint64_t release) {
  return "delta " + remote_file + " applied: made release " + std::to_string(release);
}

std::string RecordLine(const std::string& local_file, OfferRecord::Outcome outcome) {
  // Any outcome other than kInstalled is written as refused.
  return "recorded the server's " + local_file + " as " +
         (outcome == OfferRecord::Outcome::kInstalled ? "installed" : "refused");
}

std::string ReplacedLine(const std::string& target) { return "replaced " + target; }

}  // namespace kv
