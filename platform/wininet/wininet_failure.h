#ifndef KV_PLATFORM_WININET_WININET_FAILURE_H_
#define KV_PLATFORM_WININET_WININET_FAILURE_H_

#include "platform/internet_session.h"

namespace kv {

// The one place where WinInet's error numbers (GetLastError after a failed
// call) become ours.
InternetFailure FailureFromWinInet(unsigned long error);

}  // namespace kv

#endif  // KV_PLATFORM_WININET_WININET_FAILURE_H_
