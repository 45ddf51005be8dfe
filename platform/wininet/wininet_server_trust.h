#ifndef KV_PLATFORM_WININET_WININET_SERVER_TRUST_H_
#define KV_PLATFORM_WININET_WININET_SERVER_TRUST_H_

// A private authority for https servers: WinInet knows only the system's
// roots, so a request to such a server is let past the unknown authority
// and the certificate the server showed is judged here, against the
// bundle alone, before anything of the answer is used.
#include <memory>
#include <string>

#include "platform/wininet/wininet_handle.h"

namespace kv {

// The certificates of a PEM bundle, loaded once for a session.
class TrustedBundle {
 public:
  // Null when the file cannot be read or holds no certificate.
  static std::shared_ptr<TrustedBundle> Load(const std::string& path);
  ~TrustedBundle();
  TrustedBundle(const TrustedBundle&) = delete;
  TrustedBundle& operator=(const TrustedBundle&) = delete;

  // Before the request is sent: its server's certificate is left to
  // VouchesForServerOf, WinInet lets it pass. Only for this request.
  static void AcceptUnknownAuthority(HINTERNET request);

  // After the answer's header arrived: the certificate the request's
  // server showed leads to the bundle and names `host`.
  bool VouchesForServerOf(HINTERNET request, const std::string& host) const;

 private:
  explicit TrustedBundle(void* store) : store_(store) {}
  void* store_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WININET_WININET_SERVER_TRUST_H_
