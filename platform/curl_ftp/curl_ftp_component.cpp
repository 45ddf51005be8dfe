#include "platform/curl_ftp/curl_ftp_component.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "common/run_time_error.h"
#include "platform/curl_ftp/curl_ftp_errors.h"

namespace kv {
namespace {

constexpr std::uint16_t kStandardFtpPort = 21;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string UrlHost(const std::string& host) {
  // An IPv6 literal needs brackets inside a URL.
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

// A remote path as a URL path. A leading "/" is the server's root, not the
// login folder, so it is sent encoded ("%2F") and reaches RETR as given.
std::string UrlPath(const std::string& remote_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (std::size_t i = 0; i < remote_path.size(); ++i) {
    const auto c = static_cast<unsigned char>(remote_path[i]);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || (c == '/' && i > 0);
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xf];
    }
  }
  return url;
}

std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

struct CurlFtpComponent::Session {
  CURL* curl = nullptr;
  std::string base_url;  // "ftp://host:port"
  // One transfer's state.
  std::string local_path;
  std::unique_ptr<OutputFile> out;
  bool write_failed = false;
  std::int64_t reported = -1;
  // Where the transfer starts in the remote file; the local file is
  // appended to from there.
  std::int64_t offset = 0;
  // Set while the first bytes are read into memory: no local file, no
  // progress.
  std::string* head = nullptr;
  std::size_t head_limit = 0;

  ~Session() {
    // Sends QUIT on the open control connection and closes it.
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

CurlFtpComponent::CurlFtpComponent(FileSystem& files, CurlFtpOptions options)
    : files_(files), options_(std::move(options)) {
  GlobalInitOnce();
}

CurlFtpComponent::~CurlFtpComponent() = default;

void CurlFtpComponent::Notify(int curl_code) {
  if (events_ == nullptr) return;
  if (const auto notice = ErrorNoticeFor(curl_code)) {
    events_->OnError(notice->code, notice->description);
  }
}

std::int32_t CurlFtpComponent::Connect(const std::string& host, std::int16_t port,
                                       const std::string& user, const std::string& password) {
  session_.reset();
  auto session = std::make_unique<Session>();
  session->curl = curl_easy_init();
  if (session->curl == nullptr) return CURLE_FAILED_INIT;
  CURL* curl = session->curl;
  const auto port_number = static_cast<std::uint16_t>(port);
  session->base_url = "ftp://" + UrlHost(host) + ":" +
                      std::to_string(port_number == 0 ? kStandardFtpPort : port_number);

  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(curl, CURLOPT_USE_SSL,
                   static_cast<long>(options_.require_tls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  if (!options_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  if (timeout_ > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(timeout_));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeout_));
  }
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, transfer_type_ == 2 ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlFtpComponent::OnData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlFtpComponent::OnTransferInfo);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  // Log in (and nothing more) on the login folder; the connection stays
  // open in the handle for the get file that follows.
  curl_easy_setopt(curl, CURLOPT_URL, (session->base_url + "/").c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  const CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    Notify(result);
    return result;
  }
  session_ = std::move(session);
  return 0;
}

std::int32_t CurlFtpComponent::GetFile(const std::string& local_path,
                                       const std::string& remote_path) {
  return Transfer(local_path, remote_path, 0);
}

std::int32_t CurlFtpComponent::ResumeFile(const std::string& local_path,
                                          const std::string& remote_path, std::int64_t offset) {
  if (offset <= 0) return GetFile(local_path, remote_path);
  return Transfer(local_path, remote_path, offset);
}

std::int32_t CurlFtpComponent::Transfer(const std::string& local_path,
                                        const std::string& remote_path, std::int64_t offset) {
  if (!session_) return CURLE_FAILED_INIT;
  Session& session = *session_;
  session.local_path = local_path;
  session.out.reset();
  session.write_failed = false;
  session.reported = -1;
  session.offset = offset;
  session.head = nullptr;
  cancel_requested_ = false;

  CURL* curl = session.curl;
  curl_easy_setopt(curl, CURLOPT_URL, (session.base_url + "/" + UrlPath(remote_path)).c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  CURLcode result = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
  session.offset = 0;
  if (offset > 0 && !session.out &&
      (result == CURLE_FTP_COULDNT_USE_REST || result == CURLE_BAD_DOWNLOAD_RESUME)) {
    // The server will not start in the middle: nothing was written.
    return kFtpResumeRefused;
  }
  if (result == CURLE_OK && !session.out) {
    // An empty remote file (or nothing left to add) still creates or
    // empties the local one, or leaves a continued one as it is.
    try {
      session.out = files_.OpenForWrite(local_path, offset > 0);
    } catch (const RunTimeError&) {
      result = CURLE_WRITE_ERROR;
    }
  }
  session.out.reset();  // closes the local file
  if (result == CURLE_ABORTED_BY_CALLBACK && cancel_requested_) {
    cancel_requested_ = false;
    if (events_ != nullptr) events_->OnCancelled();
  } else if (result != CURLE_OK) {
    Notify(result);
  }
  return result;
}

std::int64_t CurlFtpComponent::RemoteFileSize(const std::string& remote_path) {
  if (!session_) return -1;
  CURL* curl = session_->curl;
  // libcurl hands the answer over as header lines too: they are dropped.
  std::string dropped;
  session_->head = &dropped;
  session_->head_limit = 0;
  curl_easy_setopt(curl, CURLOPT_URL, (session_->base_url + "/" + UrlPath(remote_path)).c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  session_->head = nullptr;
  curl_off_t size = -1;
  if (result != CURLE_OK ||
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) {
    return -1;
  }
  return size < 0 ? -1 : static_cast<std::int64_t>(size);
}

std::int32_t CurlFtpComponent::ReadRemoteStart(const std::string& remote_path, std::size_t count,
                                               std::string& bytes) {
  bytes.clear();
  if (!session_) return CURLE_FAILED_INIT;
  if (count == 0) return 0;
  Session& session = *session_;
  session.head = &bytes;
  session.head_limit = count;
  session.out.reset();
  CURL* curl = session.curl;
  curl_easy_setopt(curl, CURLOPT_URL, (session.base_url + "/" + UrlPath(remote_path)).c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  const std::string range = "0-" + std::to_string(count - 1);
  curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
  session.head = nullptr;
  if (result != CURLE_OK) bytes.clear();
  return result;
}

std::int32_t CurlFtpComponent::Disconnect() {
  if (!session_) return CURLE_FAILED_INIT;
  session_.reset();
  return 0;
}

std::size_t CurlFtpComponent::OnData(char* data, std::size_t size, std::size_t count, void* self) {
  auto& component = *static_cast<CurlFtpComponent*>(self);
  Session& session = *component.session_;
  const std::size_t bytes = size * count;
  if (session.head != nullptr) {
    const std::size_t room = session.head_limit - std::min(session.head_limit, session.head->size());
    session.head->append(data, std::min(bytes, room));
    return bytes;
  }
  // The local file is opened at the first byte, so a file missing on the
  // server leaves the local copy as it was.
  try {
    if (!session.out) {
      session.out = component.files_.OpenForWrite(session.local_path, session.offset > 0);
    }
    session.out->Write(data, bytes);
  } catch (const RunTimeError&) {
    session.write_failed = true;
    return 0;  // makes libcurl stop with a write error
  }
  return bytes;
}

int CurlFtpComponent::OnTransferInfo(void* self, std::int64_t total, std::int64_t now, std::int64_t,
                                     std::int64_t) {
  auto& component = *static_cast<CurlFtpComponent*>(self);
  if (!component.session_) return 0;
  Session& session = *component.session_;
  if (session.head != nullptr) return 0;
  // A continued transfer counts the bytes already kept: once data flows,
  // libcurl counts only the part it transfers, in both figures.
  const std::int64_t size = total > 0 ? session.offset + total : 0;
  const std::int64_t received = session.offset + now;
  if (now > 0 && received != session.reported && component.events_ != nullptr) {
    session.reported = received;
    const std::int32_t position =
        size > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(received * 100 / size, 100))
                 : 0;
    component.events_->OnProgress(0, Clamp32(size), Clamp32(received), position);
  }
  return component.cancel_requested_ ? 1 : 0;
}

}  // namespace kv
