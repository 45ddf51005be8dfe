#include "platform/wininet/wininet_session.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "common/content_range.h"
#include "common/text.h"
#include "platform/win32_common/wide_text.h"
#include "platform/wininet/wininet_head.h"
#include "platform/wininet/wininet_request.h"

namespace kv {
namespace {

constexpr int kMaxRedirects = 10;

std::optional<std::int64_t> NumberOf(std::string_view text) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

// Where a Location sends a request that went to `from`: an absolute
// http(s) address, a path on the same server, or a path beside the
// current one. Nothing for any other scheme.
std::optional<UrlTarget> RedirectTarget(const UrlTarget& from, const std::string& location) {
  if (StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://")) {
    return UrlTargetOf(location);
  }
  if (location.find(':') < location.find_first_of("/?#")) return std::nullopt;  // a scheme
  std::string base = std::string(from.secure ? "https://" : "http://") +
                     (from.server.find(':') != std::string::npos ? "[" + from.server + "]"
                                                                  : from.server) +
                     ":" + std::to_string(from.port);
  if (location.rfind("//", 0) == 0) {
    return UrlTargetOf(std::string(from.secure ? "https:" : "http:") + location);
  }
  if (!location.empty() && location.front() == '/') return UrlTargetOf(base + location);
  const std::string directory = from.path.substr(0, from.path.find_last_of('/', from.path.find('?')) + 1);
  return UrlTargetOf(base + directory + location);
}

}  // namespace

HeadAnswer WinInetSession::Head(const std::string& host, const std::string& path,
                                const std::optional<SiteCredentials>& credentials) {
  std::optional<ProbeTarget> target = ProbeTargetOf(host, path);
  if (!target) {
    HeadAnswer answer;
    answer.failure = InternetFailure::kBadAddress;
    return answer;
  }
  HeadRequest request{session_.get(), std::move(*target), credentials, timeouts_};
  if (head_time_limit_ms_ <= 0) return SendHead(request);
  return SendHeadWithin(std::move(request), head_time_limit_ms_, shared_from_this());
}

std::unique_ptr<UrlReader> WinInetSession::OpenUrl(const std::string& url) {
  std::optional<UrlTarget> target = UrlTargetOf(url);
  if (!target) return nullptr;
  auto reader = std::make_unique<WinInetUrlReader>(shared_from_this(), std::move(*target));
  if (!reader->Start(0)) return nullptr;
  return reader;
}

bool WinInetUrlReader::Start(std::int64_t offset, const std::string& if_range) {
  at_end_ = false;
  UrlTarget target = target_;
  for (int hops = 0;; ++hops) {
    if (!Send(target, offset, if_range)) return false;
    const bool redirect = status_ == 301 || status_ == 302 || status_ == 303 ||
                          status_ == 307 || status_ == 308;
    const std::optional<std::string> location =
        redirect ? HeaderText(request_.get(), HTTP_QUERY_LOCATION) : std::nullopt;
    if (!location) return true;
    // Followed here rather than by WinInet, so the number of hops is ours.
    const std::optional<UrlTarget> next = RedirectTarget(target, *location);
    // What was asked for over TLS is never handed over in the clear.
    const bool downgrade = next && target.secure && !next->secure;
    if (!next || downgrade || hops == kMaxRedirects) {
      failure_ = InternetFailure::kOther;
      request_.reset();
      return false;
    }
    target = *next;
  }
}

bool WinInetUrlReader::Send(const UrlTarget& target, std::int64_t offset,
                            const std::string& if_range) {
  request_.reset();
  connection_.reset();
  status_ = 0;
  content_range_.clear();
  etag_.clear();
  last_modified_.clear();
  expected_.reset();
  received_ = 0;

  const std::wstring server = Widen(target.server);
  // The account is for the address's own server, not for one a redirect
  // leads to.
  const std::optional<SiteCredentials>& account = session_->ChallengeAccount();
  const bool offer = account && target.server == target_.server && target.port == target_.port;
  // WinInet answers a challenge itself with an account given here, within
  // the same send: only where it has judged the server itself.
  const bool own_trust = target.secure && session_->OwnTrust();
  const bool offer_now = offer && !own_trust;
  const std::wstring user = offer_now ? Widen(account->user) : std::wstring();
  const std::wstring password = offer_now ? Widen(account->password) : std::wstring();
  connection_.reset(InternetConnectW(session_->Handle(), server.c_str(), target.port,
                                     offer_now ? user.c_str() : nullptr,
                                     offer_now ? password.c_str() : nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection_) {
    failure_ = LastFailureOr(InternetFailure::kOther);
    return false;
  }
  DWORD flags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI |
                INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (target.secure) flags |= INTERNET_FLAG_SECURE;
  // A part of the file must come from the server and must not replace the
  // whole file in the cache.
  if (offset > 0) flags |= INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
  const std::wstring object = Widen(target.path);
  request_.reset(HttpOpenRequestW(connection_.get(), L"GET", object.c_str(), nullptr, nullptr,
                                  nullptr, flags, 0));
  if (!request_) {
    failure_ = LastFailureOr(InternetFailure::kOther);
    return false;
  }
  ApplyTimeouts(request_.get(), session_->Timeouts());
  std::wstring range =
      offset > 0 ? L"Range: bytes=" + std::to_wstring(offset) + L"-\r\n" : std::wstring();
  if (offset > 0 && !if_range.empty()) range += L"If-Range: " + Widen(if_range) + L"\r\n";
  if (!SendJudged(target, range, offer)) {
    request_.reset();
    return false;
  }
  status_ = StatusCode(request_.get());
  content_range_ = HeaderText(request_.get(), HTTP_QUERY_CONTENT_RANGE).value_or("");
  etag_ = HeaderText(request_.get(), HTTP_QUERY_ETAG).value_or("");
  last_modified_ = HeaderText(request_.get(), HTTP_QUERY_LAST_MODIFIED).value_or("");
  if (const auto length = HeaderText(request_.get(), HTTP_QUERY_CONTENT_LENGTH)) {
    if (const auto number = NumberOf(*length)) expected_ = static_cast<std::uint64_t>(*number);
  }
  return true;
}

bool WinInetUrlReader::SendJudged(const UrlTarget& target, const std::wstring& headers,
                                  bool offer) {
  const bool own_trust = target.secure && session_->OwnTrust();
  if (own_trust) {
    if (session_->Bundle() == nullptr) {
      failure_ = InternetFailure::kUntrusted;
      return false;
    }
    TrustedBundle::AcceptUnknownAuthority(request_.get());
  }
  if (!SendOnce(request_.get(), headers, session_->Timeouts())) {
    failure_ = LastFailureOr(InternetFailure::kDropped);
    return false;
  }
  if (!own_trust) return true;
  // Nothing of the answer is used, and no account goes out, before the
  // server is known to be the one the bundle vouches for.
  if (!session_->Bundle()->VouchesForServerOf(request_.get(), target.server)) {
    failure_ = InternetFailure::kUntrusted;
    return false;
  }
  if (!offer || StatusCode(request_.get()) != 401) return true;
  // The challenge came from the judged server: the same request again,
  // with the account WinInet may now answer it with.
  const std::optional<SiteCredentials>& account = session_->ChallengeAccount();
  const std::wstring user = Widen(account->user);
  const std::wstring password = Widen(account->password);
  InternetSetOptionW(request_.get(), INTERNET_OPTION_USERNAME, const_cast<wchar_t*>(user.c_str()),
                     static_cast<DWORD>(user.size()));
  InternetSetOptionW(request_.get(), INTERNET_OPTION_PASSWORD,
                     const_cast<wchar_t*>(password.c_str()), static_cast<DWORD>(password.size()));
  if (!SendOnce(request_.get(), headers, session_->Timeouts())) {
    failure_ = LastFailureOr(InternetFailure::kDropped);
    return false;
  }
  if (!session_->Bundle()->VouchesForServerOf(request_.get(), target.server)) {
    failure_ = InternetFailure::kUntrusted;
    return false;
  }
  return true;
}

std::optional<std::int64_t> WinInetUrlReader::MoveTo(std::int64_t offset) {
  if (offset == 0) return 0;
  return MoveToStarted(offset, std::string());
}

std::optional<std::int64_t> WinInetUrlReader::MoveToIfSame(std::int64_t offset,
                                                           const std::string& validator) {
  // A validator that could not be sent as one header line promises nothing.
  if (validator.empty() || validator.find_first_of("\r\n") != std::string::npos) {
    return std::nullopt;
  }
  if (offset == 0) return 0;
  return MoveToStarted(offset, validator);
}

std::string WinInetUrlReader::Validator() const {
  // A weak tag may stand for a changed file: only a strong one, or the
  // date, is a promise of the same bytes.
  if (!etag_.empty() && etag_.substr(0, 2) != "W/") return etag_;
  return last_modified_;
}

std::int64_t WinInetUrlReader::WholeLength() const {
  if (status_ == 206) return ContentRangeTotal(content_range_).value_or(-1);
  if (status_ == 200 && expected_) return static_cast<std::int64_t>(*expected_);
  return -1;
}

std::optional<std::int64_t> WinInetUrlReader::MoveToStarted(std::int64_t offset,
                                                            const std::string& if_range) {
  if (offset < 0 || !Start(offset, if_range)) return std::nullopt;
  if (status_ == 206 && ContentRangeStart(content_range_) == offset) return offset;
  // Asked at the exact end of the data: the position is valid, nothing is left.
  if (status_ == 416 && UnsatisfiedRangeLength(content_range_) == offset) {
    at_end_ = true;
    request_.reset();
    return offset;
  }
  failure_ = InternetFailure::kRangeIgnored;
  request_.reset();
  return std::nullopt;
}

std::optional<std::size_t> WinInetUrlReader::Read(char* data, std::size_t size) {
  if (at_end_) return 0;
  if (!request_) {
    if (failure_ == InternetFailure::kNone) failure_ = InternetFailure::kOther;
    return std::nullopt;
  }
  DWORD count = 0;
  const auto asked =
      static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
  if (!InternetReadFile(request_.get(), data, asked, &count)) {
    failure_ = LastFailureOr(InternetFailure::kDropped);
    return std::nullopt;
  }
  received_ += count;
  // WinInet reports a connection closed early as the end of the data; the
  // announced length tells the two apart.
  if (count == 0 && expected_ && received_ < *expected_) {
    failure_ = InternetFailure::kDropped;
    return std::nullopt;
  }
  return count;
}

}  // namespace kv
