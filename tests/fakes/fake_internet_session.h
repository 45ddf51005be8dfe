/*
 * FakeInternet hands out sessions that all share its FakeRemote and FakeSessionLog by reference,
 * so a test can change the remote between sessions and read every call afterwards. Head answers
 * with the scripted head, and OpenUrl gives a FakeUrlReader that copies the remote at open and
 * then serves the body from a position set by MoveTo. The alive counters go up in constructors and
 * down in destructors, so a test can check that every session and reader was released.
 */
#ifndef KV_TESTS_FAKES_FAKE_INTERNET_SESSION_H_
#define KV_TESTS_FAKES_FAKE_INTERNET_SESSION_H_

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/internet_session.h"

namespace kv {

// A remote file as the fake serves it.
struct FakeRemote {
  HeadAnswer head{true, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200};
  bool openable = true;
  std::string body;
  std::size_t chunk = 2048;                 // most bytes one read returns
  std::optional<std::size_t> fail_read_at;  // a read from here on fails
  bool range_honoured = true;
  // What tells this version of the file from others; a continuation that
  // names another one is refused.
  std::string validator;
  // The length the answer announces; -1: none.
  std::int64_t announced_length = -1;
};

struct FakeSessionLog {
  int sessions_opened = 0;
  int sessions_alive = 0;
  std::vector<InternetSessionSettings> settings;
  std::vector<std::string> heads;  // "host path user:password"
  std::vector<std::string> opened_urls;
  std::vector<std::int64_t> moves;
  std::vector<std::string> if_same;  // the validators continuations named
  int readers_alive = 0;
};

class FakeUrlReader : public UrlReader {
 public:
  // The copied remote means changes a test makes after opening do not reach this reader; the log
  // is shared, so it must outlive the reader.
  FakeUrlReader(const FakeRemote& remote, FakeSessionLog& log) : remote_(remote), log_(log) {
    ++log_.readers_alive;
  }
  ~FakeUrlReader() override { --log_.readers_alive; }
  // Every try is logged, even a refused one. Any non-zero offset is refused when ranges are not
  // honoured, and so is any offset past the body. An offset equal to the body size is accepted and
  // leaves nothing to read.
  std::optional<std::int64_t> MoveTo(std::int64_t offset) override {
    log_.moves.push_back(offset);
    if (offset != 0 && !remote_.range_honoured) return std::nullopt;
    if (offset > static_cast<std::int64_t>(remote_.body.size())) return std::nullopt;
    at_ = static_cast<std::size_t>(offset);
    return offset;
  }
  // The validator is logged before the exact comparison, and a move is logged only when the
  // validators match.
  std::optional<std::int64_t> MoveToIfSame(std::int64_t offset,
                                           const std::string& validator) override {
    log_.if_same.push_back(validator);
    if (validator != remote_.validator) return std::nullopt;
    return MoveTo(offset);
  }
  std::string Validator() const override { return remote_.validator; }
  std::int64_t WholeLength() const override { return remote_.announced_length; }
  // For a 5000-byte body with chunk 2048 and fail_read_at 3000, reads of 4096 give 2048, then 952,
  // then fail.
  std::optional<std::size_t> Read(char* data, std::size_t size) override {
    if (remote_.fail_read_at && at_ >= *remote_.fail_read_at) return std::nullopt;
    std::size_t count = std::min({size, remote_.chunk, remote_.body.size() - at_});
    if (remote_.fail_read_at) count = std::min(count, *remote_.fail_read_at - at_);
    std::memcpy(data, remote_.body.data() + at_, count);
    at_ += count;
    return count;
  }
  InternetFailure LastFailure() const override { return InternetFailure::kNone; }

 private:
  FakeRemote remote_;
  FakeSessionLog& log_;
  std::size_t at_ = 0;
};

class FakeInternetSession : public InternetSession {
 public:
  FakeInternetSession(FakeRemote& remote, FakeSessionLog& log) : remote_(remote), log_(log) {
    ++log_.sessions_alive;
  }
  ~FakeInternetSession() override { --log_.sessions_alive; }
  HeadAnswer Head(const std::string& host, const std::string& path,
                  const std::optional<SiteCredentials>& credentials) override {
    std::string entry = host + " " + path;
    if (credentials) entry += " " + credentials->user + ":" + credentials->password;
    log_.heads.push_back(entry);
    return remote_.head;
  }
  std::unique_ptr<UrlReader> OpenUrl(const std::string& url) override {
    log_.opened_urls.push_back(url);
    // Returning nullptr still leaves the URL logged above.
    if (!remote_.openable) return nullptr;
    return std::make_unique<FakeUrlReader>(remote_, log_);
  }

 private:
  FakeRemote& remote_;
  FakeSessionLog& log_;
};

class FakeInternet : public Internet {
 public:
  // The settings are logged even when opening fails, but sessions_opened counts only sessions
  // actually made.
  std::shared_ptr<InternetSession> OpenSession(const InternetSessionSettings& settings) override {
    log.settings.push_back(settings);
    if (fail_open) return nullptr;
    ++log.sessions_opened;
    return std::make_shared<FakeInternetSession>(remote, log);
  }
  FakeRemote remote;
  FakeSessionLog log;
  bool fail_open = false;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_INTERNET_SESSION_H_
