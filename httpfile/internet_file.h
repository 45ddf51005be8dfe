#ifndef KV_HTTPFILE_INTERNET_FILE_H_
#define KV_HTTPFILE_INTERNET_FILE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/internet_file_host.h"
#include "httpfile/property_store.h"
#include "httpfile/variant.h"
#include "platform/internet_session.h"

namespace kv {

class FileSystem;
class Internet;
class InternetSession;
class MessagePump;

// Probes a remote file over HTTP (exists, size, last change) and copies it
// to a local file with progress, cancel and resume. Everything runs on the
// caller's thread; messages are pumped between the steps so the host's
// handlers (and CancelDownload) can run meanwhile.
class InternetFile {
 public:
  // The control always occupies a square of this size in its container.
  static constexpr int kSizeTwips = 570;

  static constexpr std::string_view kUserAgent =
      "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)";
  static constexpr std::string_view kNotAvailable = "Not Available";
  static constexpr std::string_view kSetPositionError = "Error, while setting position";
  static constexpr std::string_view kReadError = "Could not read Url";
  static constexpr std::string_view kTooLongError = "Longer than allowed";

  InternetFile(Internet& internet, FileSystem& files, MessagePump& pump);
  ~InternetFile();
  InternetFile(const InternetFile&) = delete;
  InternetFile& operator=(const InternetFile&) = delete;

  // Null detaches: changes and events then go nowhere.
  void SetHost(InternetFileHost* host) { host_ = host; }
  InternetFileHost* Host() const { return host_; }

  bool FileExists() const { return FileExists_; }
  // The HTTP status of the last probe's answer; 0 when none came.
  std::int32_t StatusCode() const { return StatusCode_; }
  // The most time one probe may take, in milliseconds; 0 (the default)
  // leaves the connection's usual limits. A probe that runs out of it ends
  // as unanswered. Not a kept property: it is set by the caller that needs
  // it, for the probes it makes.
  void SetProbeTimeLimit(std::int32_t milliseconds);
  std::string LastModified() const { return LastModified_; }

  // Settings of the downloads a caller makes, not kept properties.
  // A PEM bundle trusted for https servers instead of the system's store;
  // empty: the system's.
  const std::string& CaFile() const { return CaFile_; }
  void SetCaFile(const std::string& path);
  // The account offered to a server that asks for one (401), and only
  // then; nothing: none.
  void SetChallengeAccount(const std::optional<SiteCredentials>& account);
  // The most bytes LocalFile may hold when a download ends; -1: no limit
  // beyond what the server's answer announces. A download never writes
  // past the least of the two: it ends with a DownloadError of
  // kTooLongError instead.
  void SetTransferLimit(std::int64_t max_bytes) { TransferLimit_ = max_bytes; }
  // When set, ResumeDownload continues only while the server's file is
  // still the one whose answer carried this validator; otherwise it ends
  // with a DownloadError of kSetPositionError and writes nothing.
  void SetResumeValidator(const std::string& validator) { ResumeValidator_ = validator; }
  // What the last download's or look's answer said of the server's file:
  // its validator (empty when none) and whole length (-1 when unknown).
  const std::string& AnswerValidator() const { return AnswerValidator_; }
  std::int64_t AnswerLength() const { return AnswerLength_; }

  // The first `count` bytes of URL (all of it when shorter), without
  // events; nothing when the address does not open or the read fails.
  std::optional<std::string> ReadRemoteStart(std::size_t count);
  std::int32_t FileSize() const { return FileSize_; }

  Variant LocalFile() const { return LocalFile_; }
  void SetLocalFile(const Variant& New_LocalFile);
  std::int32_t ConnectType() const { return ConnectType_; }
  void SetConnectType(std::int32_t New_ConnectType);
  std::string URL() const { return URL_; }
  void SetURL(const std::string& New_Url);
  std::int16_t Port() const { return Port_; }
  void SetPort(std::int16_t New_Port);
  std::string SiteUser() const { return SiteUser_; }
  void SetSiteUser(const std::string& New_SiteUser);
  std::string SitePassword() const { return SitePassword_; }
  void SetSitePassword(const std::string& New_SitePassword);
  std::int16_t ProxyPort() const { return ProxyPort_; }
  void SetProxyPort(std::int16_t New_ProxyPort);
  std::string ProxyServer() const { return ProxyServer_; }
  void SetProxyServer(const std::string& New_ProxyServer);
  std::string ProxyUser() const { return ProxyUser_; }
  void SetProxyUser(const std::string& New_ProxyUser);
  std::string ProxyPassword() const { return ProxyPassword_; }
  void SetProxyPassword(const std::string& New_ProxyPassword);

  // Copies URL into LocalFile from the first byte. An address that is not
  // a whole http or https one is never opened: the call ends without an
  // event, as for any address that does not open. Run-time errors (the
  // local file cannot be opened or written, the count overflows, the
  // opening probe's conversion error) reach the caller.
  void StartDownload();
  // Continues a copy after the bytes LocalFile already holds; starts from
  // the first byte when its length cannot be read. Swallows every
  // run-time error.
  void ResumeDownload();
  // Asks a running download to stop after its current block.
  void CancelDownload();
  // One HEAD request; leaves the answers in FileExists, FileSize and
  // LastModified. Raises 13 or 6 for a Content-Length that is no number or
  // too large.
  void RequestInformation();

  // Container notifications.
  void InitProperties();
  void ReadProperties(const PropertyStore& store);
  void WriteProperties(PropertyStore& store) const;
  void Resize();

 private:
  void Changed(const char* key);
  void Pump();
  void OpenSession();
  void RunDownload();

  Internet& internet_;
  FileSystem& files_;
  MessagePump& pump_;
  InternetFileHost* host_ = nullptr;

  bool FileExists_ = false;
  std::int32_t StatusCode_ = 0;
  std::int32_t ProbeTimeLimit_ = 0;
  std::string LastModified_;
  std::int32_t FileSize_ = 0;
  Variant LocalFile_ = std::string();
  std::int32_t ConnectType_ = 0;
  std::string URL_;
  std::int16_t Port_ = 80;
  std::string SiteUser_;
  std::string SitePassword_;
  std::int16_t ProxyPort_ = 8080;
  std::string ProxyServer_;
  std::string ProxyUser_;
  std::string ProxyPassword_;
  std::string CaFile_;
  std::optional<SiteCredentials> ChallengeAccount_;
  std::int64_t TransferLimit_ = -1;
  std::string ResumeValidator_;
  std::string AnswerValidator_;
  std::int64_t AnswerLength_ = -1;

  // Shared so that a download keeps the session it remembered even when a
  // handler's probe closes the component's own reference meanwhile.
  std::shared_ptr<InternetSession> SessionHandle;
  bool CancelRequested = false;
  std::int32_t ResumePosition = 0;
  bool InformationRequested = false;
  bool CloseSessionAfterProbe = false;
};

}  // namespace kv

#endif  // KV_HTTPFILE_INTERNET_FILE_H_
