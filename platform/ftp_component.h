#ifndef KV_PLATFORM_FTP_COMPONENT_H_
#define KV_PLATFORM_FTP_COMPONENT_H_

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
};

// An FTP client: one session at a time (connect, get files, disconnect).
class FtpComponent {
 public:
  virtual ~FtpComponent() = default;
  virtual void SetEvents(FtpComponentEvents* events) = 0;
  // Time-out in seconds for connecting and for a stalled transfer.
  virtual void SetTimeout(std::int32_t seconds) = 0;
  // Transfer type: 2 is binary (byte for byte).
  virtual void SetTransferType(std::int32_t type) = 0;
  // Opens and logs in a session; 0 on success. Port 0 is the standard port.
  virtual std::int32_t Connect(const std::string& host, std::int16_t port,
                               const std::string& user, const std::string& password) = 0;
  // Copies a remote file into a local file (created or replaced); 0 when
  // the whole file arrived.
  virtual std::int32_t GetFile(const std::string& local_path, const std::string& remote_path) = 0;
  virtual std::int32_t Disconnect() = 0;
  // Cancels the running transfer (called from a progress notification).
  virtual void Cancel() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_FTP_COMPONENT_H_
