#ifndef KV_PLATFORM_WININET_WININET_REQUEST_H_
#define KV_PLATFORM_WININET_WININET_REQUEST_H_

#include <optional>
#include <string>

#include "platform/internet_session.h"
#include "platform/wininet/wininet_handle.h"

namespace kv {

// What the calling thread's last WinInet failure means, or `otherwise`
// when it left no number of its own.
InternetFailure LastFailureOr(InternetFailure otherwise);

// Sends the request with `headers` (CR LF ended lines, may be empty). A
// kept connection that the server had closed meanwhile fails the first try
// at once, so a request that breaks quickly before any answer is tried once
// more (the requests here change nothing on the server). A break after a
// long wait is a time-out (Wine reports those as aborted connections) and
// is not waited for twice.
bool SendOnce(HINTERNET request, const std::wstring& headers, const WinInetTimeouts& timeouts);

// The final answer's header block as WinInet keeps it, each line ended by
// CR LF and closed by an empty line; nothing when there is no answer.
std::optional<std::string> RawHeaderBlock(HINTERNET request);

// The answer's status code; 0 when there is none.
int StatusCode(HINTERNET request);

// One header's value (HTTP_QUERY_...); nothing when the answer has none.
std::optional<std::string> HeaderText(HINTERNET request, DWORD which);

}  // namespace kv

#endif  // KV_PLATFORM_WININET_WININET_REQUEST_H_
