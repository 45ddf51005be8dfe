#include "platform/curl_ftp/curl_ftp_component.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "common/rate_floor.h"
#include "common/run_time_error.h"
#include "platform/curl_ftp/curl_ftp_errors.h"

namespace kv {
namespace {

constexpr std::uint16_t kStandardFtpPort = 21;
// How often a waiting transfer lets the program turn its loop.
constexpr auto kIdleTick = std::chrono::milliseconds(250);
// How long a request that is not watched sleeps at most between looks.
constexpr int kUnwatchedPollMs = 1000;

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
  // The multi handle keeps the logged-in connection between requests and
  // lets the wait for data be cut into ticks.
  CURLM* multi = nullptr;
  CURL* curl = nullptr;
  std::string base_url;  // "ftp://host:port"
  // One transfer's state.
  std::string local_path;
  std::unique_ptr<OutputFile> out;
  bool write_failed = false;
  bool too_long = false;
  std::int64_t written = 0;  // to the local file, by this transfer
  std::int64_t arrived = 0;  // from the server, by this request
  std::int64_t reported = -1;
  // Where the transfer starts in the remote file; the local file is
  // appended to from there.
  std::int64_t offset = 0;
  // Set while the first bytes are read into memory: no local file, no
  // progress.
  std::string* head = nullptr;
  std::size_t head_limit = 0;

  ~Session() {
    if (curl != nullptr) curl_easy_cleanup(curl);
    // Sends QUIT on the open control connection and closes it.
    if (multi != nullptr) curl_multi_cleanup(multi);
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
  session->multi = curl_multi_init();
  if (session->curl == nullptr || session->multi == nullptr) return CURLE_FAILED_INIT;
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
  session_ = std::move(session);
  const int result = Perform(false);
  if (result != CURLE_OK) {
    session_.reset();
    Notify(result);
    return result;
  }
  return 0;
}

RateFloorFigures CurlFtpComponent::EffectiveFloor() const {
  if (floor_.bytes_per_second > 0 && floor_.window_seconds > 0) return floor_;
  // Without a floor the time-out bounds a stall: no byte for that long.
  if (timeout_ > 0) return {1, timeout_};
  return {};
}

int CurlFtpComponent::Perform(bool watched) {
  using Clock = std::chrono::steady_clock;
  Session& session = *session_;
  ending_ = Ending::kNone;
  session.arrived = 0;
  const RateFloorFigures figures = watched ? EffectiveFloor() : RateFloorFigures{};
  RateFloor floor(figures.bytes_per_second, std::chrono::seconds(figures.window_seconds));
  floor.Start(Clock::now(), 0);
  last_notice_ = Clock::now();
  if (curl_multi_add_handle(session.multi, session.curl) != CURLM_OK) return CURLE_FAILED_INIT;
  int result = CURLE_OK;
  while (true) {
    int running = 0;
    if (curl_multi_perform(session.multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      result = CURLE_FAILED_INIT;  // no end reported: cannot happen
      int left = 0;
      while (const CURLMsg* message = curl_multi_info_read(session.multi, &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      break;
    }
    int wait_ms = kUnwatchedPollMs;
    if (watched) {
      const auto now = Clock::now();
      if (now - last_notice_ >= kIdleTick) {
        last_notice_ = now;
        if (events_ != nullptr) events_->OnIdle();
      }
      if (cancel_requested_) {
        ending_ = Ending::kCancelled;
      } else if (floor.TooSlow(Clock::now(), session.arrived)) {
        ending_ = Ending::kTooSlow;
      }
      if (ending_ != Ending::kNone) {
        // Taking the handle out stops the transfer where it stands, even
        // while libcurl waits for a reply and calls nothing back.
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      const auto until_tick = kIdleTick - (Clock::now() - last_notice_);
      wait_ms = static_cast<int>(std::clamp<std::int64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until_tick).count(), 1,
          kIdleTick.count()));
    }
    curl_multi_poll(session.multi, nullptr, 0, wait_ms, nullptr);
  }
  curl_multi_remove_handle(session.multi, session.curl);
  return result;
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
  session.too_long = false;
  session.written = 0;
  session.reported = -1;
  session.offset = offset;
  session.head = nullptr;
  cancel_requested_ = false;
  // A kept part already past the limit cannot become a file within it.
  if (limit_ >= 0 && offset > limit_) return kFtpTransferTooLong;

  CURL* curl = session.curl;
  curl_easy_setopt(curl, CURLOPT_URL, (session.base_url + "/" + UrlPath(remote_path)).c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  int result = Perform(true);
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
      session.write_failed = true;
    }
  }
  session.out.reset();  // closes the local file
  if (session.too_long) return kFtpTransferTooLong;
  if (session.write_failed) return kFtpLocalWriteFailed;
  if (ending_ == Ending::kCancelled ||
      (result == CURLE_ABORTED_BY_CALLBACK && cancel_requested_)) {
    cancel_requested_ = false;
    if (events_ != nullptr) events_->OnCancelled();
    return kFtpCancelled;
  }
  if (ending_ == Ending::kTooSlow) {
    Notify(CURLE_OPERATION_TIMEDOUT);
    return kFtpTooSlow;
  }
  if (result != CURLE_OK) Notify(result);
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
  const int result = Perform(false);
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
  cancel_requested_ = false;
  const int result = Perform(true);
  curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
  session.head = nullptr;
  if (result == CURLE_OK) return 0;
  bytes.clear();
  if (ending_ == Ending::kCancelled || cancel_requested_) {
    cancel_requested_ = false;
    return kFtpCancelled;
  }
  if (ending_ == Ending::kTooSlow) return kFtpTooSlow;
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
  session.arrived += static_cast<std::int64_t>(bytes);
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
    std::size_t keep = bytes;
    if (component.limit_ >= 0) {
      const std::int64_t room =
          std::max<std::int64_t>(component.limit_ - session.offset - session.written, 0);
      if (static_cast<std::int64_t>(bytes) > room) {
        keep = static_cast<std::size_t>(room);
        session.too_long = true;
      }
    }
    session.out->Write(data, keep);
    session.written += static_cast<std::int64_t>(keep);
    if (session.too_long) return 0;  // makes libcurl stop with a write error
  } catch (const RunTimeError&) {
    session.write_failed = true;
    return 0;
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
    component.last_notice_ = std::chrono::steady_clock::now();
    component.events_->OnProgress(0, Clamp32(size), Clamp32(received), position);
  }
  return component.cancel_requested_ ? 1 : 0;
}

}  // namespace kv
