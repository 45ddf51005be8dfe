#ifndef KV_PLATFORM_WIN32_COMMON_SERVER_CERTIFICATE_H_
#define KV_PLATFORM_WIN32_COMMON_SERVER_CERTIFICATE_H_

// How a TLS server's certificate is judged by the backends that make their
// own TLS sessions (FTPS) and by those that let the system make them but
// trust a bundle of their own (HTTPS with a private authority).
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <memory>
#include <string>

namespace kv {

struct CertificateStoreCloser {
  void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
// A certificate store of our own; closed when it goes.
using CertificateStore = std::unique_ptr<void, CertificateStoreCloser>;

struct CertificateFree {
  void operator()(const CERT_CONTEXT* cert) const { CertFreeCertificateContext(cert); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

// Every "CERTIFICATE" block of the PEM file at `path`, in a store of its
// own; null with `why` set when the file cannot be read or holds none.
CertificateStore LoadPemCertificates(const std::string& path, std::string& why);

// True when the server certificate `leaf`, through the certificates the
// server sent along with it (`sent`), leads to a root of `anchors`
// (only those; null: the system's trusted roots), every link valid now and
// fit to sign the next, and names `host` (a DNS name or an IP address).
bool ServerCertificateTrusted(const CERT_CONTEXT* leaf, HCERTSTORE anchors,
                              const std::string& host, HCERTSTORE sent);

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_COMMON_SERVER_CERTIFICATE_H_
