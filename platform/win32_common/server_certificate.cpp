#include "platform/win32_common/server_certificate.h"

// clang-format off
#include <ws2tcpip.h>
// clang-format on

#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/win32_common/wide_text.h"

namespace kv {
namespace {

struct ChainEngineCloser {
  void operator()(void* engine) const {
    CertFreeCertificateChainEngine(static_cast<HCERTCHAINENGINE>(engine));
  }
};
using ChainEngine = std::unique_ptr<void, ChainEngineCloser>;

struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// True when the certificate names `host`: its subject alternative names
// (DNS names, one leading "*." label at most, and IP addresses), or its
// common name when it has none.
bool NamesHost(const CERT_CONTEXT* cert, const std::string& host) {
  const std::string wanted = Lower(host);
  // An address is matched by its bytes, never as a name.
  unsigned char address[16] = {};
  DWORD address_size = 0;
  if (InetPtonA(AF_INET, host.c_str(), address) == 1) {
    address_size = 4;
  } else if (InetPtonA(AF_INET6, host.c_str(), address) == 1) {
    address_size = 16;
  }
  const bool is_ip = address_size != 0;
  const CERT_EXTENSION* extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension,
                        cert->pCertInfo->rgExtension);
  if (extension != nullptr) {
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                             &size)) {
      return false;
    }
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
      const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
      if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && is_ip) {
        found = entry.IPAddress.cbData == address_size &&
                std::memcmp(entry.IPAddress.pbData, address, address_size) == 0;
      } else if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && !is_ip) {
        std::string name;
        for (const wchar_t* c = entry.pwszDNSName; *c != 0; ++c) {
          name += static_cast<char>(*c < 128 ? *c : '?');
        }
        name = Lower(name);
        if (name == wanted) {
          found = true;
        } else if (name.rfind("*.", 0) == 0) {
          const std::size_t dot = wanted.find('.');
          found = dot != std::string::npos && dot > 0 && wanted.substr(dot) == name.substr(1);
        }
      }
    }
    LocalFree(names);
    return found;
  }
  char common[256] = {};
  CertGetNameStringA(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), common,
                     sizeof common);
  return Lower(common) == wanted;
}

bool RunsUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace

CertificateStore LoadPemCertificates(const std::string& path, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    why = "the certificate file " + path + " cannot be read";
    return nullptr;
  }
  CertificateStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  const std::string pem = text.str();
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  int count = 0;
  for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string body = pem.substr(at + kBegin.size(), end - at - kBegin.size());
    DWORD size = 0;
    if (CryptStringToBinaryA(body.c_str(), static_cast<DWORD>(body.size()), CRYPT_STRING_BASE64,
                             nullptr, &size, nullptr, nullptr)) {
      std::vector<BYTE> der(size);
      if (CryptStringToBinaryA(body.c_str(), static_cast<DWORD>(body.size()),
                               CRYPT_STRING_BASE64, der.data(), &size, nullptr, nullptr) &&
          CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size,
                                           CERT_STORE_ADD_ALWAYS, nullptr)) {
        ++count;
      }
    }
    at = end;
  }
  if (count == 0) {
    why = "the certificate file " + path + " holds no certificate";
    return nullptr;
  }
  return store;
}

bool ServerCertificateTrusted(const CERT_CONTEXT* leaf, HCERTSTORE anchors,
                              const std::string& host, HCERTSTORE sent) {
  // With a bundle, an engine whose only roots are the bundle's: the
  // system's roots vouch for nothing here.
  ChainEngine engine;
  if (anchors != nullptr) {
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = sizeof config;
    config.hExclusiveRoot = anchors;
    HCERTCHAINENGINE made = nullptr;
    if (!CertCreateCertificateChainEngine(&config, &made)) return false;
    engine.reset(made);
  }
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  const CERT_CHAIN_CONTEXT* built = nullptr;
  if (!CertGetCertificateChain(static_cast<HCERTCHAINENGINE>(engine.get()), leaf, nullptr,
                               sent, &para, 0, nullptr, &built)) {
    return false;
  }
  const Chain chain(built);
  // Every link signed by the next, valid now and fit to sign, up to a
  // trusted root: checked here as well, since Wine's SSL policy lets a
  // chain with a bad signature pass. Only revocation may stay unknown.
  constexpr DWORD kRevocationUnknown =
      CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  if ((chain->TrustStatus.dwErrorStatus & ~kRevocationUnknown) != 0) return false;
  std::wstring name = Widen(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
    return false;
  }
  // Wine's policy matches names only, never an address to the
  // certificate's IP entries: there the names are ours alone to judge.
  const bool names_unmatched_by_wine = status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH) &&
                                       RunsUnderWine();
  return (status.dwError == 0 || names_unmatched_by_wine) && NamesHost(leaf, host);
}

}  // namespace kv
