#ifndef KV_PLATFORM_WININET_WININET_INTERNET_H_
#define KV_PLATFORM_WININET_WININET_INTERNET_H_

#include <memory>

#include "platform/internet_session.h"
#include "platform/wininet/wininet_handle.h"

namespace kv {

// The Internet library over WinInet. Sessions are synchronous: every call
// blocks its caller until WinInet is done or a time-out ends it.
class WinInetInternet : public Internet {
 public:
  explicit WinInetInternet(WinInetTimeouts timeouts = {}) : timeouts_(timeouts) {}
  std::shared_ptr<InternetSession> OpenSession(const InternetSessionSettings& settings) override;

 private:
  WinInetTimeouts timeouts_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WININET_WININET_INTERNET_H_
