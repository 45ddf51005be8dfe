// The update module: libcurl, the FTP client, zlib, zstd and libcrypto behind the
// one entry point the program looks up after opening the module.
#include "app/linux/update_backends.h"
#include "platform/curl/curl_internet.h"
#include "platform/curl_ftp/curl_ftp_component.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/zlib/zlib_file_component.h"
#include "platform/zstd/zstd_patch_component.h"

namespace kv {
namespace {

class LinkedUpdateBackends : public UpdateBackends {
 public:
  Internet& InternetLibrary() override { return internet_; }

  std::unique_ptr<FtpComponent> MakeFtp(FileSystem& files, const CurlFtpOptions& options) override {
    return std::make_unique<CurlFtpComponent>(files, options);
  }

  std::unique_ptr<ZlibComponent> MakeZlib(FileSystem& files) override {
    return std::make_unique<ZlibFileComponent>(files);
  }

  std::unique_ptr<PatchComponent> MakePatcher(FileSystem& files) override {
    return std::make_unique<ZstdPatchComponent>(files);
  }

  Crypto& CryptoLibrary() override { return crypto_; }

 private:
  CurlInternet internet_;
  OpensslCrypto crypto_;
};

}  // namespace
}  // namespace kv

extern "C" __attribute__((visibility("default"))) kv::UpdateBackends* KvUpdateBackends() {
  // Never destroyed: sessions and components may outlive any one owner, and
  // the module stays loaded until the process ends.
  static auto* backends = new kv::LinkedUpdateBackends();
  return backends;
}
