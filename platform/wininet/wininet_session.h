#ifndef KV_PLATFORM_WININET_WININET_SESSION_H_
#define KV_PLATFORM_WININET_WININET_SESSION_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/internet_session.h"
#include "platform/wininet/wininet_address.h"
#include "platform/wininet/wininet_handle.h"
#include "platform/wininet/wininet_server_trust.h"

namespace kv {

// One WinInet session handle, shared by its probes and readers; WinInet
// keeps its connections to a server open for reuse between requests. A
// HEAD request takes at most `head_time_limit_ms` as a whole when that is
// above 0.
class WinInetSession : public InternetSession, public std::enable_shared_from_this<WinInetSession> {
 public:
  WinInetSession(InternetHandle session, WinInetTimeouts timeouts, long head_time_limit_ms = 0)
      : session_(std::move(session)),
        timeouts_(timeouts),
        head_time_limit_ms_(head_time_limit_ms) {}

  HeadAnswer Head(const std::string& host, const std::string& path,
                  const std::optional<SiteCredentials>& credentials) override;
  std::unique_ptr<UrlReader> OpenUrl(const std::string& url) override;

  HINTERNET Handle() const { return session_.get(); }
  // The account readers offer to the server of the address they opened,
  // which WinInet sends only once that server asks for one.
  void SetChallengeAccount(std::optional<SiteCredentials> account) {
    challenge_account_ = std::move(account);
  }
  const std::optional<SiteCredentials>& ChallengeAccount() const { return challenge_account_; }
  // https servers are judged against the PEM bundle at `ca_file` alone
  // instead of the system's roots; empty: the system's roots.
  void SetCaFile(const std::string& ca_file) {
    own_trust_ = !ca_file.empty();
    bundle_ = own_trust_ ? TrustedBundle::Load(ca_file) : nullptr;
  }
  // Whether https servers are judged against a bundle, and that bundle
  // (null when its file could not be read: then no server is trusted).
  bool OwnTrust() const { return own_trust_; }
  const TrustedBundle* Bundle() const { return bundle_.get(); }
  const WinInetTimeouts& Timeouts() const { return timeouts_; }

 private:
  InternetHandle session_;
  WinInetTimeouts timeouts_;
  long head_time_limit_ms_ = 0;
  std::optional<SiteCredentials> challenge_account_;
  bool own_trust_ = false;
  std::shared_ptr<TrustedBundle> bundle_;
};

// Reads an address's body with GET requests on the session, following up
// to ten redirects to http(s) addresses (from https only to https). A move before
// the first read sends the request again with a Range header and accepts
// the answer only when it is a 206 that starts at the asked offset (a
// resume must never append the file's start to its end).
class WinInetUrlReader : public UrlReader {
 public:
  WinInetUrlReader(std::shared_ptr<WinInetSession> session, UrlTarget target)
      : session_(std::move(session)), target_(std::move(target)) {}

  // Sends the request (ranged from `offset` when above 0) and reads the
  // answer's header block. False when no answer came.
  bool Start(std::int64_t offset, const std::string& if_range = std::string());

  std::optional<std::int64_t> MoveTo(std::int64_t offset) override;
  std::optional<std::int64_t> MoveToIfSame(std::int64_t offset,
                                           const std::string& validator) override;
  std::string Validator() const override;
  std::int64_t WholeLength() const override;
  std::optional<std::size_t> Read(char* data, std::size_t size) override;
  InternetFailure LastFailure() const override { return failure_; }

 private:
  // One request to `target`, redirects not followed.
  bool Send(const UrlTarget& target, std::int64_t offset, const std::string& if_range);
  // Sends the request made by Send, judging the server against the
  // session's bundle when it has one; false with failure_ set.
  bool SendJudged(const UrlTarget& target, const std::wstring& headers, bool offer);
  std::optional<std::int64_t> MoveToStarted(std::int64_t offset, const std::string& if_range);

  std::shared_ptr<WinInetSession> session_;
  UrlTarget target_;
  InternetHandle connection_;
  InternetHandle request_;
  int status_ = 0;
  std::string content_range_;
  std::string etag_;
  std::string last_modified_;
  std::optional<std::uint64_t> expected_;  // the answer's Content-Length
  std::uint64_t received_ = 0;
  bool at_end_ = false;
  InternetFailure failure_ = InternetFailure::kNone;
};

}  // namespace kv

#endif  // KV_PLATFORM_WININET_WININET_SESSION_H_
