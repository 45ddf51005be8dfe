#ifndef KV_PLATFORM_WINSOCK_FTP_WINSOCK_FTP_COMPONENT_H_
#define KV_PLATFORM_WINSOCK_FTP_WINSOCK_FTP_COMPONENT_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/rate_floor.h"
#include "platform/file_system.h"
#include "platform/ftp_component.h"
#include "platform/winsock_ftp/winsock_stream.h"

namespace kv {

struct WinsockFtpOptions {
  // Refuse to log in without TLS; otherwise TLS is used when the server
  // offers it (explicit, on the control port: AUTH TLS, PBSZ 0, PROT P).
  // Either way the password goes out only after the server's answer to
  // AUTH TLS, and never over a connection whose TLS failed.
  bool require_tls = false;
  // A certificate bundle to trust instead of the system's roots (tests,
  // private update servers). Server certificates are always checked.
  std::string ca_file;
};

// A small FTP client over Winsock, on the caller's thread: notifications
// arrive while Connect and GetFile run.
//  - SetTimeout(s): seconds allowed for connecting, for each server reply
//    and for a transfer that stalls (no byte for that long); 0 = no limit.
//  - A transfer waits for its data in quarter-second slices: OnIdle is
//    raised between them, a Cancel made meanwhile is seen, and the rate
//    floor and the transfer limit are checked as the bytes come.
//  - SetTransferType(2): binary (TYPE I), byte for byte; other values
//    TYPE A.
//  - Connect's port is an unsigned 16-bit number carried in the contract's
//    16-bit integer; 0 is the standard port 21. Connect logs in for real,
//    so a wrong password fails it.
//  - Results: 0 on success; otherwise the Winsock number of a failed
//    connection, the server's reply code for a refusal, one of the
//    component's own results (kFtpTransferTooLong, kFtpLocalWriteFailed,
//    kFtpTooSlow, kFtpCancelled), or -1.
//  - Error notifications carry Winsock's numbers for the connection
//    failures the program explains (10060, 10061, 11001); answers of the
//    server (a refused login, a missing file) raise none. A transfer that
//    fails after it started raises the server's reply ("522 SSL connection
//    failed: ...") or, when the data connection's TLS failed without one,
//    what the handshake found, never a time-out the network is blamed for.
//  - The data connection always goes to the server of the control
//    connection (EPSV, else PASV with its address ignored), under TLS
//    when the control connection has it.
//  - TLS failures (no TLS offered when required, a certificate that is not
//    trusted) fail Connect without a notification, as refusals do.
//  - RemoteFileSize asks SIZE; ReadRemoteStart fetches the file's first
//    bytes and stops the transfer there; ResumeFile sends REST <offset>
//    right before RETR and needs its 350 ("restarting"), else it answers
//    kFtpResumeRefused with nothing written.
class WinsockFtpComponent : public FtpComponent {
 public:
  explicit WinsockFtpComponent(FileSystem& files, WinsockFtpOptions options = {})
      : files_(files), options_(options) {}

  void SetEvents(FtpComponentEvents* events) override { events_ = events; }
  void SetTimeout(std::int32_t seconds) override { timeout_s_ = seconds; }
  void SetTransferType(std::int32_t type) override { transfer_type_ = type; }
  void SetTransferLimit(std::int64_t max_bytes) override { transfer_limit_ = max_bytes; }
  void SetRateFloor(const RateFloorFigures& floor) override { floor_ = floor; }
  std::int32_t Connect(const std::string& host, std::int16_t port, const std::string& user,
                       const std::string& password) override;
  std::int32_t GetFile(const std::string& local_path, const std::string& remote_path) override;
  std::int64_t RemoteFileSize(const std::string& remote_path) override;
  std::int32_t ReadRemoteStart(const std::string& remote_path, std::size_t count,
                               std::string& bytes) override;
  std::int32_t ResumeFile(const std::string& local_path, const std::string& remote_path,
                          std::int64_t offset) override;
  std::int32_t Disconnect() override;
  void Cancel() override { cancel_requested_ = true; }

 private:
  struct Reply {
    int error = 0;  // Winsock's number when no reply came
    int code = 0;
    std::string text;  // the final line after its code
  };
  using Clock = std::chrono::steady_clock;
  // How the data connection of one transfer has fared so far.
  struct DataWatch {
    explicit DataWatch(const RateFloorFigures& figures);
    RateFloor floor;
    std::int64_t bytes = 0;  // received over this data connection
    Clock::time_point last_byte;
    Clock::time_point next_idle;
  };
  int TimeoutMs() const;
  // The next bytes of the data connection: 0 with `count` set (0 at the
  // end of the data), else what ended the wait: kFtpCancelled, kFtpTooSlow,
  // WSAETIMEDOUT (no byte for the time-out) or a Winsock failure.
  int NextBytes(WinsockStream& data, std::string& block, DataWatch& watch, int& count);
  // Ends a transfer the component gave up on; the notification of
  // kFtpTooSlow and kFtpCancelled goes out first.
  std::int32_t Abandon(WinsockStream& data, std::int32_t result);
  Reply Command(const std::string& line);
  Reply ReadReply();
  int OpenDataConnection(WinsockStream& data);
  // The data connection, REST <offset> when above 0, RETR and the data
  // connection's TLS: 0 when the file's bytes are on their way.
  int StartRetrieve(const std::string& remote_path, std::int64_t offset, WinsockStream& data);
  // Copies the file from `offset` on into the local file (appended to when
  // `offset` is above 0), with progress over the whole file.
  std::int32_t Transfer(const std::string& local_path, const std::string& remote_path,
                        std::int64_t offset);
  std::int32_t ReadStart(const std::string& remote_path, std::size_t count, std::string& bytes);
  // Ends the running transfer; the first answer the server gave on the way.
  Reply StopTransfer();
  // A transfer the server gave up after it had started: the user is told
  // the server's own words, as nothing else says what failed.
  std::int32_t ServerFailed(const Reply& reply);
  // The data connection's TLS failed (`error`, `why`): what the server
  // said about it, or else what the handshake found.
  std::int32_t DataTlsFailed(int error, const std::string& why);
  std::int32_t Fail(int error);
  // AUTH TLS and what follows; 0 when the session may go on to log in.
  int Protect(const std::string& host);

  FileSystem& files_;
  WinsockFtpOptions options_;
  FtpComponentEvents* events_ = nullptr;
  std::int32_t timeout_s_ = 0;
  std::int32_t transfer_type_ = 2;
  std::int64_t transfer_limit_ = -1;
  RateFloorFigures floor_;
  WinsockStream control_;
  bool logged_in_ = false;
  bool protect_data_ = false;
  std::string host_;
  bool cancel_requested_ = false;
  bool quiet_ = false;  // no error notifications while set
};

}  // namespace kv

#endif  // KV_PLATFORM_WINSOCK_FTP_WINSOCK_FTP_COMPONENT_H_
