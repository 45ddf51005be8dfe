/*
 * Opens a WinInet session in the chosen proxy mode. Its handle goes into a WinInetSession along
 * with this object's time-outs and the settings' HEAD time limit, challenge account and CA file.
 */
#include "platform/wininet/wininet_internet.h"

#include "platform/win32_common/wide_text.h"
#include "platform/wininet/wininet_session.h"

namespace kv {

std::shared_ptr<InternetSession> WinInetInternet::OpenSession(
    const InternetSessionSettings& settings) {
  // The preconfigured mode is the default, so kPreconfigured changes nothing. The proxy text stays
  // empty, and null goes to InternetOpenW, unless a named proxy is chosen.
  DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
  std::wstring proxy;
  switch (settings.access) {
    case InternetAccess::kPreconfigured:
      break;
    case InternetAccess::kNamedProxy:
      access = INTERNET_OPEN_TYPE_PROXY;
      proxy = Widen(settings.proxy);
      break;
    case InternetAccess::kDirect:
      access = INTERNET_OPEN_TYPE_DIRECT;
      break;
  }
  const std::wstring agent = Widen(settings.user_agent);
  // No bypass list: a named proxy carries every request.
  HINTERNET handle =
      InternetOpenW(agent.c_str(), access, proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0);
  // A failed open yields no session at all; the error number stays with the thread.
  if (handle == nullptr) return nullptr;
  auto session = std::make_shared<WinInetSession>(InternetHandle(handle), timeouts_,
                                                  settings.head_time_limit_ms);
  session->SetChallengeAccount(settings.challenge_account);
  session->SetCaFile(settings.ca_file);
  return session;
}

}  // namespace kv
