#include "platform/curl/curl_internet.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/curl/curl_session.h"

namespace kv {

CurlInternet::CurlInternet(CurlTimeouts timeouts) : timeouts_(timeouts) {
  // Once per process, and never undone: sessions may outlive any one owner.
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::shared_ptr<InternetSession> CurlInternet::OpenSession(
    const InternetSessionSettings& settings) {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return nullptr;
  return std::make_shared<CurlSession>(multi, settings, timeouts_);
}

}  // namespace kv
