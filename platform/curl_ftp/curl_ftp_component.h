#ifndef KV_PLATFORM_CURL_FTP_CURL_FTP_COMPONENT_H_
#define KV_PLATFORM_CURL_FTP_CURL_FTP_COMPONENT_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/ftp_component.h"

namespace kv {

struct CurlFtpOptions {
  // Refuse to log in without TLS; otherwise TLS is used when the server
  // offers it (explicit, on the control port).
  bool require_tls = false;
  // A certificate bundle to trust instead of the system's (tests, private
  // update servers). Server certificates are always checked.
  std::string ca_file;
};

// The FTP component over libcurl's easy interface, on the caller's thread:
// notifications arrive while Connect and GetFile run.
//  - SetTimeout(s): seconds allowed for connecting and for each server
//    reply; 0 = no limit. Without a rate floor it is also the time a
//    transfer may go without a byte.
//  - SetRateFloor: a transfer or a look at a remote file slower than the
//    floor ends with kFtpTooSlow (a transfer raises error 10060 first).
//  - SetTransferLimit: the local file never grows past the limit; the
//    transfer then ends with kFtpTransferTooLong.
//  - OnIdle is raised every quarter second in which no progress was
//    reported, during transfers and looks at remote files; Cancel from any
//    notification ends the transfer with kFtpCancelled.
//  - SetTransferType(2): binary, byte for byte; any other value is text.
//  - Connect's port is an unsigned 16-bit number carried in the contract's
//    16-bit integer; 0 is the standard port 21. Connect logs in for real,
//    so a wrong password fails it.
//  - Results: 0 on success, the contract's negative results, otherwise
//    the libcurl code (never 0). A local file that cannot be opened or
//    written gives kFtpLocalWriteFailed.
//  - The password is handed to libcurl only; nothing is logged.
//  - RemoteFileSize asks SIZE; ReadRemoteStart is a ranged transfer of the
//    file's first bytes; ResumeFile sends REST <offset> before RETR and
//    answers kFtpResumeRefused when the server will not start there.
//    ReadRemoteStart ends on the rate floor and on Cancel as a transfer
//    does, with the same results but without notifications.
class CurlFtpComponent : public FtpComponent {
 public:
  explicit CurlFtpComponent(FileSystem& files, CurlFtpOptions options = {});
  ~CurlFtpComponent() override;
  CurlFtpComponent(const CurlFtpComponent&) = delete;
  CurlFtpComponent& operator=(const CurlFtpComponent&) = delete;

  void SetEvents(FtpComponentEvents* events) override { events_ = events; }
  void SetTimeout(std::int32_t seconds) override { timeout_ = seconds; }
  void SetTransferType(std::int32_t type) override { transfer_type_ = type; }
  void SetTransferLimit(std::int64_t max_bytes) override { limit_ = max_bytes; }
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
  struct Session;
  // How a watched perform was ended by this side.
  enum class Ending { kNone, kCancelled, kTooSlow };
  static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* self);
  static int OnTransferInfo(void* self, std::int64_t total, std::int64_t now, std::int64_t,
                            std::int64_t);
  void Notify(int curl_code);
  // Runs the handle's request to its end. A watched one (a transfer, a
  // look at a file) raises the idle ticks and ends on a cancel or below
  // the rate floor, as `ending_` then tells.
  // Returns the libcurl code.
  int Perform(bool watched);
  RateFloorFigures EffectiveFloor() const;
  // Runs one transfer into the local file (appended to when `offset` > 0)
  // and raises the notifications of its end.
  std::int32_t Transfer(const std::string& local_path, const std::string& remote_path,
                        std::int64_t offset);

  FileSystem& files_;
  CurlFtpOptions options_;
  FtpComponentEvents* events_ = nullptr;
  std::int32_t timeout_ = 0;
  std::int32_t transfer_type_ = 2;
  std::int64_t limit_ = -1;
  RateFloorFigures floor_;
  std::unique_ptr<Session> session_;
  bool cancel_requested_ = false;
  Ending ending_ = Ending::kNone;
  // The last notification that let the program turn its loop.
  std::chrono::steady_clock::time_point last_notice_{};
};

}  // namespace kv

#endif  // KV_PLATFORM_CURL_FTP_CURL_FTP_COMPONENT_H_
