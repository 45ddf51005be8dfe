/*
 * Reads one URL's body from the caller's thread over the session's shared multi handle. Start sets
 * up the easy handle, adds it to the session, then pumps Perform and Wait until OnHeader sees the
 * final header block or the transfer ends. OnBody fills a bounded buffer and pauses the transfer
 * when the buffer is full. Read drains that buffer and resumes and pumps the transfer only when it
 * runs dry. MoveTo and MoveToIfSame restart the request with a Range, and accept the answer only
 * when it starts at the asked offset.
 */
#include "platform/curl/curl_url_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "common/content_range.h"
#include "common/text.h"
#include "platform/curl/curl_failure.h"

namespace kv {
namespace {

// Each wait is bounded, so the loops re-check answered_ and transfer_.done at least this often.
constexpr int kWaitMs = 200;
constexpr int kMaxRedirects = 10;

// A header line without its blanks and line end.
std::string_view Trimmed(std::string_view text) { return Trim(text, " \t\r\n"); }

// Only a full parse counts: "206" gives 206, while "20x" or "12 " gives nullopt because characters
// are left over.
std::optional<std::int64_t> NumberAt(std::string_view text) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

CurlUrlReader::CurlUrlReader(std::shared_ptr<CurlSession> session, std::string url)
    : session_(std::move(session)), url_(std::move(url)), easy_(curl_easy_init()) {
  // The reserved capacity survives clear(), so appends up to the limit do not regrow the buffer.
  buffer_.reserve(kBufferLimit);
}

CurlUrlReader::~CurlUrlReader() {
  // The easy handle is taken out of the session's multi handle before it is freed.
  Stop();
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(request_headers_);
}

void CurlUrlReader::Stop() {
  if (added_) session_->Remove(easy_);
  added_ = false;
}

bool CurlUrlReader::Start(std::int64_t offset) { return Start(offset, std::string()); }

bool CurlUrlReader::Start(std::int64_t offset, const std::string& if_range) {
  if (easy_ == nullptr) return false;
  // The handle is taken out of the multi handle before its options change, and the last answer's
  // fields are cleared so the new request's headers start fresh.
  Stop();
  buffer_.clear();
  read_at_ = 0;
  paused_ = false;
  answered_ = false;
  redirect_ = false;
  status_ = 0;
  content_range_.clear();
  etag_.clear();
  last_modified_.clear();
  content_length_ = -1;

  session_->ApplySettings(easy_);
  curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  // What was asked for over TLS is never handed over in the clear.
  if (StartsWithNoCase(url_, "https://")) {
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  curl_slist_free_all(request_headers_);
  request_headers_ = nullptr;
  if (!if_range.empty()) {
    request_headers_ = curl_slist_append(nullptr, ("If-Range: " + if_range).c_str());
  }
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, request_headers_);
  if (const auto& account = session_->Settings().challenge_account) {
    // More than one scheme allowed: the request goes without the account
    // first, and the account follows only the server's challenge.
    curl_easy_setopt(easy_, CURLOPT_USERNAME, account->user.c_str());
    curl_easy_setopt(easy_, CURLOPT_PASSWORD, account->password.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlUrlReader::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlUrlReader::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  // An offset of 1000 sends "1000-", meaning byte 1000 to the end. An offset of 0 sets no range,
  // which also clears one left by an earlier Start.
  range_ = offset > 0 ? std::to_string(offset) + "-" : std::string();
  curl_easy_setopt(easy_, CURLOPT_RANGE, range_.empty() ? nullptr : range_.c_str());

  session_->Add(easy_, &transfer_);
  added_ = true;
  session_->Perform();
  // A transfer can end before any header arrives, for example when the connection fails, so done
  // also ends the wait.
  while (!answered_ && !transfer_.done) {
    session_->Wait(kWaitMs);
    session_->Perform();
  }
  // Once an answer has arrived, Start returns true even if the transfer later failed; that failure
  // surfaces through Read.
  if (!answered_ && transfer_.result != CURLE_OK) {
    failure_ = FailureFromCurl(transfer_.result);
    return false;
  }
  return true;
}

std::optional<std::int64_t> CurlUrlReader::MoveTo(std::int64_t offset) {
  // Offset 0 keeps the current transfer instead of restarting it.
  if (offset == 0) return 0;
  return MoveToStarted(offset, std::string());
}

std::optional<std::int64_t> CurlUrlReader::MoveToIfSame(std::int64_t offset,
                                                        const std::string& validator) {
  // A validator that could not be sent as one header line promises nothing.
  if (validator.empty() || validator.find_first_of("\r\n") != std::string::npos) {
    return std::nullopt;
  }
  if (offset == 0) return 0;
  return MoveToStarted(offset, validator);
}

std::string CurlUrlReader::Validator() const {
  // A weak tag may stand for a changed file: only a strong one, or the
  // date, is a promise of the same bytes.
  if (!etag_.empty() && etag_.substr(0, 2) != "W/") return etag_;
  return last_modified_;
}

std::int64_t CurlUrlReader::WholeLength() const {
  // A 206 reports the total from its Content-Range, and a 200 reports its own Content-Length; any
  // other status leaves the length unknown.
  if (status_ == 206) return ContentRangeTotal(content_range_).value_or(-1);
  if (status_ == 200) return content_length_;
  return -1;
}

std::optional<std::int64_t> CurlUrlReader::MoveToStarted(std::int64_t offset,
                                                         const std::string& if_range) {
  if (offset < 0 || !Start(offset, if_range)) return std::nullopt;
  // The answer is accepted only if it starts at the asked byte. A 200 means the range was ignored
  // or the If-Range did not match, and it falls through to kRangeIgnored.
  if (status_ == 206 && ContentRangeStart(content_range_) == offset) return offset;
  // Asked at the exact end of the data: the position is valid, nothing is left.
  if (status_ == 416 && UnsatisfiedRangeLength(content_range_) == offset) {
    at_end_ = true;
    Stop();
    return offset;
  }
  failure_ = InternetFailure::kRangeIgnored;
  Stop();
  return std::nullopt;
}

std::optional<std::size_t> CurlUrlReader::Read(char* data, std::size_t size) {
  if (at_end_) return 0;
  // Reading after a refused move or a failed Start gives an error, never data.
  if (!added_) {
    if (failure_ == InternetFailure::kNone) failure_ = InternetFailure::kOther;
    return std::nullopt;
  }
  // An empty buffer is reset to the start. A finished transfer then gives 0 on success or records
  // the failure.
  while (Available() == 0) {
    buffer_.clear();
    read_at_ = 0;
    if (transfer_.done) {
      if (transfer_.result == CURLE_OK) return 0;
      failure_ = FailureFromCurl(transfer_.result);
      return std::nullopt;
    }
    if (paused_) {
      paused_ = false;
      curl_easy_pause(easy_, CURLPAUSE_CONT);  // may deliver held data at once
    }
    session_->Perform();
    if (Available() == 0 && !transfer_.done) session_->Wait(kWaitMs);
  }
  // Copies at most what is buffered, so one call may return fewer bytes than asked.
  const std::size_t count = std::min(size, Available());
  std::memcpy(data, buffer_.data() + read_at_, count);
  read_at_ += count;
  // Between reads nothing drives the transfer; holding it paused keeps its
  // stall clock from counting the caller's own time.
  if (!paused_ && !transfer_.done) {
    paused_ = true;
    curl_easy_pause(easy_, CURLPAUSE_RECV);
  }
  return count;
}

std::size_t CurlUrlReader::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* self = static_cast<CurlUrlReader*>(user);
  const std::string_view line(data, size * count);
  // Each status line, whether interim, redirect or final, discards the fields of the answer before
  // it. In "HTTP/1.1 206 Partial" the three characters after the first blank give 206, and the
  // size check ensures those three exist.
  if (line.substr(0, 5) == "HTTP/") {
    self->status_ = 0;
    self->redirect_ = false;
    self->content_range_.clear();
    self->etag_.clear();
    self->last_modified_.clear();
    self->content_length_ = -1;
    const std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos && line.size() >= blank + 4) {
      self->status_ = NumberAt(line.substr(blank + 1, 3)).value_or(0);
    }
  } else if (StartsWithNoCase(line, "location:")) {
    self->redirect_ = true;
  } else if (StartsWithNoCase(line, "content-range:")) {
    self->content_range_ = std::string(Trimmed(line.substr(14)));
  } else if (StartsWithNoCase(line, "etag:")) {
    self->etag_ = std::string(Trimmed(line.substr(5)));
  } else if (StartsWithNoCase(line, "last-modified:")) {
    self->last_modified_ = std::string(Trimmed(line.substr(14)));
  } else if (StartsWithNoCase(line, "content-length:")) {
    self->content_length_ = NumberAt(Trimmed(line.substr(15))).value_or(-1);
  } else if (Trimmed(line).empty()) {
    // The end of a header block: the final one unless interim or followed.
    const bool interim = self->status_ >= 100 && self->status_ < 200;
    const bool followed = self->status_ >= 300 && self->status_ < 400 && self->redirect_;
    // The answer counts as complete only for a final block; a 100 or a followed 3xx keeps Start
    // waiting.
    if (!interim && !followed) self->answered_ = true;
  }
  // Returning the full size accepts the line; any other value would make libcurl abort.
  return size * count;
}

std::size_t CurlUrlReader::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* self = static_cast<CurlUrlReader*>(user);
  const std::size_t total = size * count;
  // The transfer pauses only while unread data remains, so an empty buffer takes any chunk, even
  // one above the limit. On pause, libcurl keeps the chunk and delivers it again after
  // CURLPAUSE_CONT.
  if (self->Available() > 0 && self->Available() + total > kBufferLimit) {
    self->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Consumed bytes are dropped before appending, so the buffer holds only unread data.
  if (self->read_at_ > 0) {
    self->buffer_.erase(self->buffer_.begin(),
                        self->buffer_.begin() + static_cast<std::ptrdiff_t>(self->read_at_));
    self->read_at_ = 0;
  }
  self->buffer_.insert(self->buffer_.end(), data, data + total);
  return total;
}

}  // namespace kv
