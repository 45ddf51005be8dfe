#include "platform/wininet/wininet_server_trust.h"

#include "platform/win32_common/server_certificate.h"

// Not in every SDK's headers.
#ifndef INTERNET_OPTION_SERVER_CERT_CONTEXT
#define INTERNET_OPTION_SERVER_CERT_CONTEXT 80
#endif
#ifndef INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT
#define INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT 105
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
  // A private authority seldom publishes revocation lists; like the other
  // program's TLS library, the judgement against the bundle does not ask
  // for them. The names are judged there too (Wine's WinInet cannot match
  // an address to a certificate's IP entries).
  flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_REVOCATION |
           SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  InternetSetOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
}

bool TrustedBundle::VouchesForServerOf(HINTERNET request, const std::string& host) const {
  const CERT_CONTEXT* shown = nullptr;
  DWORD size = sizeof shown;
  if (InternetQueryOptionW(request, INTERNET_OPTION_SERVER_CERT_CONTEXT, &shown, &size) &&
      shown != nullptr) {
    const Certificate leaf(shown);
    return ServerCertificateTrusted(leaf.get(), static_cast<HCERTSTORE>(store_), host,
                                    leaf->hCertStore);
  }
  // Wine gives only the chain WinInet built from what the server sent: its
  // certificates are taken as sent and the chain is built anew, to the
  // bundle alone.
  const CERT_CHAIN_CONTEXT* built = nullptr;
  size = sizeof built;
  if (!InternetQueryOptionW(request, INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT, &built, &size) ||
      built == nullptr) {
    return false;
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, decltype(&CertFreeCertificateChain)> chain(
      built, CertFreeCertificateChain);
  if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) return false;
  const CertificateStore sent(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!sent) return false;
  for (DWORD i = 0; i < chain->cChain; ++i) {
    for (DWORD j = 0; j < chain->rgpChain[i]->cElement; ++j) {
      CertAddCertificateContextToStore(static_cast<HCERTSTORE>(sent.get()),
                                       chain->rgpChain[i]->rgpElement[j]->pCertContext,
                                       CERT_STORE_ADD_USE_EXISTING, nullptr);
    }
  }
  return ServerCertificateTrusted(chain->rgpChain[0]->rgpElement[0]->pCertContext,
                                  static_cast<HCERTSTORE>(store_), host,
                                  static_cast<HCERTSTORE>(sent.get()));
}

}  // namespace kv
