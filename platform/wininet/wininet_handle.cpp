/*
 * Sets a request handle's connect, send and receive time-outs from one WinInetTimeouts.
 */
#include "platform/wininet/wininet_handle.h"

namespace kv {

void ApplyTimeouts(HINTERNET request, const WinInetTimeouts& timeouts) {
  DWORD connect = timeouts.connect_ms;
  DWORD receive = timeouts.receive_ms;
  InternetSetOptionW(request, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  // Sending has no limit of its own and shares the receive limit.
  InternetSetOptionW(request, INTERNET_OPTION_SEND_TIMEOUT, &receive, sizeof receive);
  InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
}

}  // namespace kv
