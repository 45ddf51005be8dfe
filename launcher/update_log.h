#ifndef KV_LAUNCHER_UPDATE_LOG_H_
#define KV_LAUNCHER_UPDATE_LOG_H_

#include <cstdint>
#include <string>

#include "launcher/offer_record.h"
#include "launcher/package_transport.h"
#include "platform/installation_lock.h"

namespace kv {

// The run log's lines of the update road: what each step decided and why,
// so an administrator can tell from the log alone why a run ended as it
// did. Never a password or key material.

std::string OnlineLine(bool online);
std::string UpdatingOffLine();
// The installation lock's answer to this launcher.
std::string LockLine(InstallationLock::Result result);
// This launcher waited for another one, which starts the client.
std::string WaitedForLockLine();

// One HEAD request: what the server said and how long it took.
std::string ProbeLine(const std::string& address, std::int32_t status, std::int64_t size,
                      const std::string& date_text, std::int64_t elapsed_ms);
// The check's verdict on a package and its reason.
std::string OfferLine(const std::string& address, bool offered, const std::string& why);

// An FTP session as it is opened: the host, the port and the user only.
std::string FtpSessionLine(const std::string& host, std::int32_t port, const std::string& user);
std::string FtpConnectFailedLine(const std::string& host, std::int32_t result);
std::string PasswordRefusedLine(const std::string& message);

// The outcome of one transfer in words: `result` is the FTP component's,
// `limit` the bound it was held to (negative: none), `server_size` the
// size the server gave (negative: unknown) and `length` what the local
// file holds.
std::string TransferOutcome(std::int32_t result, std::int64_t limit, std::int64_t server_size,
                            std::int64_t length);
// One transfer: bytes received from `from` on, the time taken, the rate
// and the outcome.
// The same for a transfer over either road.
std::string TransferOutcome(TransferEnd end, std::int64_t limit, std::int64_t server_size,
                            std::int64_t length);
std::string TransferLine(const std::string& remote_file, std::int64_t from, std::int64_t length,
                         std::int64_t elapsed_ms, const std::string& outcome);

std::string RefusedLine(const std::string& remote_file, const std::string& reason);
// A delta that is not used, and why: the full package is fetched instead.
std::string DeltaPassedOverLine(const std::string& remote_file, const std::string& reason);
// A delta that made, proven, the file of `release`.
std::string DeltaAppliedLine(const std::string& remote_file, std::uint64_t release);
std::string RecordLine(const std::string& local_file, OfferRecord::Outcome outcome);
std::string ReplacedLine(const std::string& target);

}  // namespace kv

#endif  // KV_LAUNCHER_UPDATE_LOG_H_
