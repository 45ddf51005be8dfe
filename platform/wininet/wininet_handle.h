#ifndef KV_PLATFORM_WININET_WININET_HANDLE_H_
#define KV_PLATFORM_WININET_WININET_HANDLE_H_

// Lean: a test or program may bring Winsock 2 in after this.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <wininet.h>

#include <memory>
#include <string>
#include <string_view>

namespace kv {

struct InternetHandleCloser {
  void operator()(void* handle) const { InternetCloseHandle(static_cast<HINTERNET>(handle)); }
};
// Any WinInet handle: session, connection or request. Closed when it goes.
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// Limits that keep a silent server from holding the program for good. Set
// on every request handle; WinInet applies them to connecting, sending and
// to each wait for data.
struct WinInetTimeouts {
  unsigned long connect_ms = 15000;
  unsigned long receive_ms = 30000;
};

void ApplyTimeouts(HINTERNET request, const WinInetTimeouts& timeouts);

}  // namespace kv

#endif  // KV_PLATFORM_WININET_WININET_HANDLE_H_
