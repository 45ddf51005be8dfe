#include "platform/wininet/wininet_server_trust.h"

#include "platform/win32_common/server_certificate.h"

#ifndef INTERNET_OPTION_SERVER_CERT_CONTEXT
#define INTERNET_OPTION_SERVER_CERT_CONTEXT 80
#endif

namespace kv {

std::shared_ptr<TrustedBundle> TrustedBundle::Load(const std::string& path) {
  std::string why;
  CertificateStore store = LoadPemCertificates(path, why);
  if (!store) return nullptr;
  return std::shared_ptr<TrustedBundle>(new TrustedBundle(store.release()));
}

TrustedBundle::~TrustedBundle() { CertificateStoreCloser()(store_); }

void TrustedBundle::AcceptUnknownAuthority(HINTERNET request) {
  DWORD flags = 0;
  DWORD size = sizeof flags;
  if (!InternetQueryOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size)) flags = 0;
  flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  InternetSetOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
}

bool TrustedBundle::VouchesForServerOf(HINTERNET request, const std::string& host) const {
  const CERT_CONTEXT* shown = nullptr;
  DWORD size = sizeof shown;
  if (!InternetQueryOptionW(request, INTERNET_OPTION_SERVER_CERT_CONTEXT, &shown, &size) ||
      shown == nullptr) {
    return false;
  }
  const Certificate leaf(shown);
  return ServerCertificateTrusted(leaf.get(), static_cast<HCERTSTORE>(store_), host);
}

}  // namespace kv
