#ifndef KV_PLATFORM_FTP_COMPONENT_H_
#define KV_PLATFORM_FTP_COMPONENT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

// Notifications of the FTP component, delivered on the caller's thread
// while Connect and GetFile run.
class FtpComponentEvents {
 public:
  virtual ~FtpComponentEvents() = default;
  virtual void OnCancelled() = 0;
  virtual void OnError(std::int32_t code, const std::string& description) = 0;
  // `first` is not used by the program; `position` is 0 to 100.
  virtual void OnProgress(std::int32_t first, std::int32_t size, std::int32_t received,
                          std::int32_t position) = 0;
  // Raised about every quarter second while a transfer or a look at a
  // remote file waits for data, so the program can keep its windows alive
  // and ask for a cancel even when the server sends nothing.
  virtual void OnIdle() {}
};

// The result of ResumeFile when the server will not start a transfer in the
// middle of a file (no REST): nothing was written and no notification was
// raised, so the caller may fetch the file whole instead.
inline constexpr std::int32_t kFtpResumeRefused = -2;
// Results of a transfer that the component ended itself. What was written
// to the local file stays; the caller decides what becomes of it.
// More bytes arrived than the transfer limit allows; the local file holds
// no more than the limit.
inline constexpr std::int32_t kFtpTransferTooLong = -3;
// The local file could not be written (disk full, no right, ...).
inline constexpr std::int32_t kFtpLocalWriteFailed = -4;
// The data came slower than the rate floor for a whole window (the error
// notification 10060 is raised first).
inline constexpr std::int32_t kFtpTooSlow = -5;
// Cancel was called (the cancelled notification is raised first).
inline constexpr std::int32_t kFtpCancelled = -6;

// The slowest transfer worth waiting for: fewer than `bytes_per_second`
// on average over the last `window_seconds` ends it. A window that has not
// passed yet since the transfer began never ends it.
struct RateFloorFigures {
  std::int64_t bytes_per_second = 0;  // 0: no floor
  std::int32_t window_seconds = 0;
};

// An FTP client: one session at a time (connect, get files, disconnect).
// The members with a body are what a client that cannot continue a
// transfer answers; the program then always fetches whole files.
class FtpComponent {
 public:
  virtual ~FtpComponent() = default;
  virtual void SetEvents(FtpComponentEvents* events) = 0;
  // Time-out in seconds for connecting and for a stalled transfer.
  virtual void SetTimeout(std::int32_t seconds) = 0;
  // Transfer type: 2 is binary (byte for byte).
  virtual void SetTransferType(std::int32_t type) = 0;
  // The most bytes the local file may hold when a transfer ends (the
  // offset of a continued one included); negative: no limit. Passing it
  // ends the transfer with kFtpTransferTooLong. Stays until set again.
  virtual void SetTransferLimit(std::int64_t /*max_bytes*/) {}
  // Applies to every later transfer and look at a remote file.
  virtual void SetRateFloor(const RateFloorFigures& /*floor*/) {}
  // Opens and logs in a session; 0 on success. Port 0 is the standard port.
  virtual std::int32_t Connect(const std::string& host, std::int16_t port,
                               const std::string& user, const std::string& password) = 0;
  // Copies a remote file into a local file (created or replaced); 0 when
  // the whole file arrived.
  virtual std::int32_t GetFile(const std::string& local_path, const std::string& remote_path) = 0;
  // The size of a remote file in bytes as the server states it, or -1 when
  // it cannot tell. Raises no notification.
  virtual std::int64_t RemoteFileSize(const std::string& /*remote_path*/) { return -1; }
  // Puts the first `count` bytes of a remote file (all of it when shorter)
  // into `bytes`; 0 on success. Reports no progress and raises no
  // notification: it is a look at the file, not a transfer the user waits
  // for.
  virtual std::int32_t ReadRemoteStart(const std::string& /*remote_path*/, std::size_t /*count*/,
                                       std::string& /*bytes*/) {
    return kFtpResumeRefused;
  }
  // Continues a local file that holds the first `offset` bytes of the
  // remote file with the rest of it, appended after the local file's last
  // byte. Progress counts the whole file, starting at `offset`. Results as
  // for GetFile, or kFtpResumeRefused.
  virtual std::int32_t ResumeFile(const std::string& /*local_path*/,
                                  const std::string& /*remote_path*/, std::int64_t /*offset*/) {
    return kFtpResumeRefused;
  }
  virtual std::int32_t Disconnect() = 0;
  // Cancels the running transfer (called from a progress notification).
  virtual void Cancel() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_FTP_COMPONENT_H_
