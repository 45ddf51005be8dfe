#ifndef KV_PLATFORM_CURL_CURL_SESSION_H_
#define KV_PLATFORM_CURL_CURL_SESSION_H_

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/curl/curl_timeouts.h"
#include "platform/internet_session.h"

namespace kv {

// One transfer on a session; the session marks it done when it ends.
struct CurlTransfer {
  bool done = false;
  CURLcode result = CURLE_OK;
};

// A session: one multi handle whose connection cache its probes and reads
// share. Every call runs on the caller's thread.
class CurlSession : public InternetSession, public std::enable_shared_from_this<CurlSession> {
 public:
  CurlSession(CURLM* multi, InternetSessionSettings settings, CurlTimeouts timeouts);
  ~CurlSession() override;
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  HeadAnswer Head(const std::string& host, const std::string& path,
                  const std::optional<SiteCredentials>& credentials) override;
  std::unique_ptr<UrlReader> OpenUrl(const std::string& url) override;

  // For the transfers of this session.
  void ApplySettings(CURL* easy) const;
  const InternetSessionSettings& Settings() const { return settings_; }
  void Add(CURL* easy, CurlTransfer* transfer);
  void Remove(CURL* easy);
  // Moves every transfer of the session on as far as it can without waiting.
  void Perform();
  // Waits up to `wait_ms` for any of the session's connections.
  void Wait(int wait_ms);

 private:
  CURLM* multi_;
  InternetSessionSettings settings_;
  CurlTimeouts timeouts_;
};

}  // namespace kv

#endif  // KV_PLATFORM_CURL_CURL_SESSION_H_
