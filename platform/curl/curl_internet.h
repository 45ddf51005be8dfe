/*
 * Opens libcurl sessions: the constructor runs the library's global setup once per process, and
 * each session gets a new multi handle plus the timeouts held here.
 */
#ifndef KV_PLATFORM_CURL_CURL_INTERNET_H_
#define KV_PLATFORM_CURL_CURL_INTERNET_H_

#include <memory>

#include "platform/curl/curl_timeouts.h"
#include "platform/internet_session.h"

namespace kv {

// The Internet library over libcurl.
class CurlInternet : public Internet {
 public:
  explicit CurlInternet(CurlTimeouts timeouts = {});
  std::shared_ptr<InternetSession> OpenSession(const InternetSessionSettings& settings) override;

 private:
  CurlTimeouts timeouts_;
};

}  // namespace kv

#endif  // KV_PLATFORM_CURL_CURL_INTERNET_H_
