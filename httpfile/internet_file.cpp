/*
 * Implements an HTTP file component. Its settings are kept as properties, and a session is opened
 * on demand from them. A header probe records whether the file exists, its size and its
 * last-modified date. A block-by-block download writes a local file and reports progress,
 * completion, cancellation and errors to the host. The session lives in SessionHandle and is held
 * by a local shared pointer during each operation. Changing the probe time limit, CA file or
 * challenge account drops the session, so the next operation opens a new one. Pump runs between
 * steps, so host handlers such as CancelDownload can run during a transfer.
 */
#include "httpfile/internet_file.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "common/http_address.h"
#include "common/run_time_error.h"
#include "httpfile/header_block.h"
#include "httpfile/url_text.h"
#include "platform/file_system.h"
#include "platform/internet_session.h"
#include "platform/message_pump.h"

namespace kv {
namespace {

constexpr std::size_t kBlockSize = 2048;

// These defaults are passed to both Read and Write, and they match InitProperties.
const Variant kDefaultText = std::string();
const Variant kDefaultPort = std::int32_t{80};
const Variant kDefaultProxyPort = std::int32_t{8080};
const Variant kDefaultConnectType = std::int32_t{0};

// Only the upper bound is checked; callers pass only counts that are not negative, and one past
// INT32_MAX raises the overflow error.
std::int32_t AddChecked(std::int32_t count, std::int64_t more) {
  const std::int64_t sum = std::int64_t{count} + more;
  if (sum > std::numeric_limits<std::int32_t>::max()) Raise(kErrOverflow);
  return static_cast<std::int32_t>(sum);
}

}  // namespace

InternetFile::InternetFile(Internet& internet, FileSystem& files, MessagePump& pump)
    : internet_(internet), files_(files), pump_(pump) {}

// The component closes its session when it goes, instead of leaving it to
// the end of the process.
InternetFile::~InternetFile() = default;

// A property change is reported only while a host is attached.
void InternetFile::Changed(const char* key) {
  if (host_ != nullptr) host_->PropertyChanged(key);
}

void InternetFile::Pump() { pump_.PumpMessages(); }

void InternetFile::SetLocalFile(const Variant& New_LocalFile) {
  LocalFile_ = New_LocalFile;
  Changed("LocalFile");
}
void InternetFile::SetConnectType(std::int32_t New_ConnectType) {
  ConnectType_ = New_ConnectType;
  Changed("ConnectType");
}
void InternetFile::SetURL(const std::string& New_Url) {
  URL_ = New_Url;
  Changed("Url");
}
void InternetFile::SetPort(std::int16_t New_Port) {
  Port_ = New_Port;
  Changed("Port");
}
void InternetFile::SetSiteUser(const std::string& New_SiteUser) {
  SiteUser_ = New_SiteUser;
  Changed("SiteUser");
}
void InternetFile::SetSitePassword(const std::string& New_SitePassword) {
  SitePassword_ = New_SitePassword;
  Changed("SitePassword");
}
void InternetFile::SetProxyPort(std::int16_t New_ProxyPort) {
  ProxyPort_ = New_ProxyPort;
  Changed("ProxyPort");
}
void InternetFile::SetProxyServer(const std::string& New_ProxyServer) {
  ProxyServer_ = New_ProxyServer;
  Changed("ProxyServer");
}
void InternetFile::SetProxyUser(const std::string& New_ProxyUser) {
  ProxyUser_ = New_ProxyUser;
  Changed("ProxyUser");
}
void InternetFile::SetProxyPassword(const std::string& New_ProxyPassword) {
  ProxyPassword_ = New_ProxyPassword;
  Changed("ProxyPassword");
}

void InternetFile::InitProperties() {
  LocalFile_ = std::string();
  URL_.clear();
  Port_ = 80;
  SiteUser_.clear();
  SitePassword_.clear();
  ProxyPort_ = 8080;
  ProxyServer_.clear();
  ConnectType_ = 0;
}

// SitePassword is read here although WriteProperties never writes it.
void InternetFile::ReadProperties(const PropertyStore& store) {
  LocalFile_ = store.Read("LocalFile", kDefaultText);
  URL_ = VariantToText(store.Read("Url", kDefaultText));
  Port_ = VariantToInteger16(store.Read("Port", kDefaultPort));
  SiteUser_ = VariantToText(store.Read("SiteUser", kDefaultText));
  SitePassword_ = VariantToText(store.Read("SitePassword", kDefaultText));
  ProxyPort_ = VariantToInteger16(store.Read("ProxyPort", kDefaultProxyPort));
  ProxyServer_ = VariantToText(store.Read("ProxyServer", kDefaultText));
  ConnectType_ = VariantToInteger32(store.Read("ConnectType", kDefaultConnectType));
}

void InternetFile::WriteProperties(PropertyStore& store) const {
  // SitePassword stays out: a password is not kept with the settings.
  store.Write("LocalFile", LocalFile_, kDefaultText);
  store.Write("Url", URL_, kDefaultText);
  store.Write("Port", std::int32_t{Port_}, kDefaultPort);
  store.Write("SiteUser", SiteUser_, kDefaultText);
  store.Write("ProxyPort", std::int32_t{ProxyPort_}, kDefaultProxyPort);
  store.Write("ProxyServer", ProxyServer_, kDefaultText);
  store.Write("ConnectType", ConnectType_, kDefaultConnectType);
}

// The control is kept square at kSizeTwips, whatever size it was given.
void InternetFile::Resize() {
  if (host_ == nullptr) return;
  host_->SetHeightTwips(kSizeTwips);
  host_->SetWidthTwips(kSizeTwips);
}

void InternetFile::OpenSession() {
  InternetSessionSettings settings;
  settings.user_agent = std::string(kUserAgent);
  switch (ConnectType_) {
    case 0:
      settings.access = InternetAccess::kPreconfigured;
      break;
    case 1:
      settings.access = InternetAccess::kNamedProxy;
      // With a proxy server "proxy" and ProxyPort_ 8080, the proxy text becomes "proxy:8080".
      settings.proxy = ProxyServer_ + ":" + std::to_string(ProxyPort_);
      break;
    case 2:
      settings.access = InternetAccess::kDirect;
      break;
    default:
      // Any other ConnectType leaves SessionHandle empty, so the probe and the download find no
      // session.
      return;  // no session, and nothing reported
  }
  // A limit of zero or less is passed on as 0.
  settings.head_time_limit_ms = ProbeTimeLimit_ > 0 ? ProbeTimeLimit_ : 0;
  settings.ca_file = CaFile_;
  settings.challenge_account = ChallengeAccount_;
  SessionHandle = internet_.OpenSession(settings);
}

void InternetFile::SetProbeTimeLimit(std::int32_t milliseconds) {
  // An unchanged value keeps the open session.
  if (milliseconds == ProbeTimeLimit_) return;
  ProbeTimeLimit_ = milliseconds;
  // The limit is the session's: the next probe opens one that has it.
  SessionHandle.reset();
}

void InternetFile::SetCaFile(const std::string& path) {
  if (path == CaFile_) return;
  CaFile_ = path;
  SessionHandle.reset();
}

void InternetFile::SetChallengeAccount(const std::optional<SiteCredentials>& account) {
  // Credentials are compared by value, so setting an equal account does not reopen the session.
  const bool same = account.has_value() == ChallengeAccount_.has_value() &&
                    (!account || (account->user == ChallengeAccount_->user &&
                                  account->password == ChallengeAccount_->password));
  if (same) return;
  ChallengeAccount_ = account;
  SessionHandle.reset();
}

// Reads up to count bytes from the start of the URL. The validator and length are cleared first,
// so a failed open leaves them empty and -1. The result is empty on a failed open or a read error,
// and shorter than count when the stream ends early.
std::optional<std::string> InternetFile::ReadRemoteStart(std::size_t count) {
  AnswerValidator_.clear();
  AnswerLength_ = -1;
  Pump();
  if (!SessionHandle) OpenSession();
  const std::shared_ptr<InternetSession> session = SessionHandle;
  std::unique_ptr<UrlReader> reader =
      session && IsOpenableAddress(URL_) ? session->OpenUrl(URL_) : nullptr;
  if (!reader) return std::nullopt;
  AnswerValidator_ = reader->Validator();
  AnswerLength_ = reader->WholeLength();
  std::string bytes;
  std::array<char, kBlockSize> block{};
  while (bytes.size() < count) {
    Pump();
    const std::optional<std::size_t> read =
        reader->Read(block.data(), std::min(block.size(), count - bytes.size()));
    if (!read) return std::nullopt;
    if (*read == 0) break;
    bytes.append(block.data(), *read);
  }
  return bytes;
}

void InternetFile::RequestInformation() {
  // This flag tells RunDownload that the probe has already run.
  InformationRequested = true;
  const HostAndPath split = SplitUrl(URL_);
  Pump();
  if (!SessionHandle) OpenSession();
  Pump();
  std::optional<SiteCredentials> credentials;
  // Credentials are sent only when a site user is set.
  if (!SiteUser_.empty()) credentials = SiteCredentials{SiteUser_, SitePassword_};

  // Held for the probe only; a handler closing the component's reference
  // meanwhile does not pull the session from under the request.
  const std::shared_ptr<InternetSession> session = SessionHandle;
  if (session) {
    Pump();
    const HeadAnswer answer = session->Head(split.host, split.path, credentials);
    // The status is kept even when no header block came back.
    StatusCode_ = answer.status_code;
    Pump();
    const std::optional<std::string> buffer =
        answer.answered ? FillHeaderBuffer(answer.header_block) : std::nullopt;
    if (buffer) {
      const std::optional<std::string> modified = FindHeaderValue(*buffer, "last-modified: ");
      LastModified_ = modified ? *modified : std::string(kNotAvailable);
      Pump();
      const std::optional<std::string> length = FindHeaderValue(*buffer, "content-length: ");
      // A missing Content-Length gives -1; a value that is not decimal raises through
      // DecimalTextToInteger32.
      FileSize_ = length ? DecimalTextToInteger32(*length) : -1;
      Pump();
      FileExists_ = !NamesMissingFile(*buffer);
    } else {
      Pump();
      // The status code as the query leaves it in the blank-filled buffer;
      // without an answer the buffer keeps its blanks.
      std::string status_buffer(kHeaderBufferSize, ' ');
      if (answer.status_code > 0) {
        const std::string code = std::to_string(answer.status_code);
        // A status of 200 leaves "200", a NUL, then blanks; the text before the NUL is compared
        // below.
        status_buffer.replace(0, code.size() + 1, code + '\0');
      }
      // Without a usable header block, the file counts as present only for status 200.
      FileExists_ = TrimAtNull(status_buffer) == "200";
      LastModified_ = std::string(kNotAvailable);
      FileSize_ = -1;
    }
  }
  Pump();
  // RunDownload clears this flag around its own probe, so that session stays open for the copy.
  if (CloseSessionAfterProbe) SessionHandle.reset();
}

void InternetFile::StartDownload() {
  // Position 0 means the whole file is fetched and the local file is not appended to.
  ResumePosition = 0;
  RunDownload();
}

void InternetFile::ResumeDownload() {
  // A RunTimeError from FileLength or RunDownload, such as the overflow error, stops here without
  // any event.
  try {
    const std::optional<std::int64_t> length = files_.FileLength(VariantToText(LocalFile_));
    // A local file of 1000 bytes gives 1001, a position counted from 1; RunDownload moves the
    // reader to 1000, the first byte missing. No length, or a length too large, restarts from 0.
    ResumePosition = length && *length >= 0 && *length < std::numeric_limits<std::int32_t>::max()
                         ? static_cast<std::int32_t>(*length + 1)
                         : 0;
    RunDownload();
  } catch (const RunTimeError&) {
    // A resume is best effort: the caller learns nothing of errors here.
  }
}

// This only sets a flag, which RunDownload checks after each block; it can take effect when a Pump
// lets a handler call it.
void InternetFile::CancelDownload() { CancelRequested = true; }

void InternetFile::RunDownload() {
  // The flag is cleared so that a cancel from an earlier transfer does not stop this one.
  CancelRequested = false;
  Pump();
  if (!SessionHandle) OpenSession();
  // The session is held locally for the whole copy; the copy closes it only at its end.
  std::shared_ptr<InternetSession> session = SessionHandle;
  Pump();
  CloseSessionAfterProbe = false;
  // The probe runs only once per component, on the first download unless RequestInformation was
  // called before.
  if (!InformationRequested) RequestInformation();
  CloseSessionAfterProbe = true;
  Pump();
  // Only a web address is handed on: a "file://" or other scheme in the
  // settings must not copy a local object, whatever a backend accepts.
  std::unique_ptr<UrlReader> reader =
      session && IsOpenableAddress(URL_) ? session->OpenUrl(URL_) : nullptr;
  // A reader that fails to open gives no event, and the session stays open.
  if (!reader) return;  // not opened: no event, the session stays open
  AnswerValidator_ = reader->Validator();
  AnswerLength_ = reader->WholeLength();

  // Closes the address and the session the way every end of the copy does.
  auto close_transfer = [&] {
    reader.reset();
    session.reset();
    SessionHandle.reset();
  };

  std::int32_t BytesReceived = 0;
  if (ResumePosition != 0) {
    Pump();
    const std::optional<std::int64_t> position =
        ResumeValidator_.empty() ? reader->MoveTo(ResumePosition - 1)
                                 : reader->MoveToIfSame(ResumePosition - 1, ResumeValidator_);
    if (!position) {
      if (host_ != nullptr) host_->DownloadError(std::string(kSetPositionError));
      close_transfer();
      return;
    }
    // Counting starts at the position reached, so progress, the limit and the cancel position
    // count bytes of the whole file.
    BytesReceived = AddChecked(0, *position);
    AnswerValidator_ = reader->Validator();
    if (reader->WholeLength() >= 0) AnswerLength_ = reader->WholeLength();
  }
  // Never more than the caller allows nor than the server announced.
  std::int64_t limit = TransferLimit_;
  // No caller limit (-1) and 5000 bytes announced gives 5000; a limit of 4000 with 5000 announced
  // stays 4000.
  if (AnswerLength_ >= 0 && (limit < 0 || AnswerLength_ < limit)) limit = AnswerLength_;
  Pump();
  std::unique_ptr<OutputFile> file =
      files_.OpenForWrite(VariantToText(LocalFile_), ResumePosition != 0);

  std::array<char, kBlockSize> block{};
  for (;;) {
    Pump();
    const std::optional<std::size_t> read = reader->Read(block.data(), block.size());
    Pump();
    // After a read failure, the transfer and the file are both closed before the error is
    // reported.
    if (!read) {
      close_transfer();
      file.reset();
      if (host_ != nullptr) host_->DownloadError(std::string(kReadError));
      return;
    }
    Pump();
    if (limit >= 0 && BytesReceived + static_cast<std::int64_t>(*read) > limit) {
      // With limit 5000, 4096 bytes received and 2048 read, room is 904, so the file ends at
      // exactly the limit.
      const auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, limit - BytesReceived));
      if (room > 0) file->Write(block.data(), room);
      close_transfer();
      file.reset();
      if (host_ != nullptr) host_->DownloadError(std::string(kTooLongError));
      return;
    }
    // A zero-byte read is still reported as progress before the loop ends.
    BytesReceived = AddChecked(BytesReceived, static_cast<std::int64_t>(*read));
    if (*read > 0) file->Write(block.data(), *read);
    if (host_ != nullptr) host_->DownloadProgress(BytesReceived);
    Pump();
    // Cancel is checked only after a block is written, so the position reported includes that
    // block.
    if (CancelRequested) {
      Pump();
      if (host_ != nullptr) host_->DownloadCancelled(BytesReceived);
      close_transfer();
      file.reset();
      return;
    }
    Pump();
    // A read of zero bytes is the end of the stream.
    if (*read == 0) break;
  }
  close_transfer();
  // The file is released before DownloadComplete, so the handler runs after the copy is finished.
  file.reset();
  if (host_ != nullptr) host_->DownloadComplete();
}

}  // namespace kv
