#ifndef KV_PLATFORM_WININET_WININET_HEAD_H_
#define KV_PLATFORM_WININET_WININET_HEAD_H_

#include <memory>
#include <optional>

#include "platform/internet_session.h"
#include "platform/wininet/wininet_address.h"
#include "platform/wininet/wininet_handle.h"

namespace kv {

// One HEAD request over HTTP/1.0 on an open session, fresh from the server
// and never redirected.
struct HeadRequest {
  HINTERNET session = nullptr;
  ProbeTarget target;
  std::optional<SiteCredentials> credentials;
  WinInetTimeouts timeouts;
};

// Sends the request and waits for its answer for as long as WinInet's
// time-outs let it.
HeadAnswer SendHead(const HeadRequest& request);

// Sends the request and gives up after `limit_ms` as a whole, whatever
// WinInet does with its own time-outs: the request runs on a worker, and
// the waiting side closes its handle when the time is up (which ends a
// blocked call on Windows; under Wine the worker ends at its own
// time-outs, shortened to the limit). `keep_alive` holds what owns the
// session handle until the worker is done with it.
HeadAnswer SendHeadWithin(HeadRequest request, long limit_ms,
                          std::shared_ptr<const void> keep_alive);

}  // namespace kv

#endif  // KV_PLATFORM_WININET_WININET_HEAD_H_
