#ifndef KV_APP_LINUX_UPDATE_BACKENDS_H_
#define KV_APP_LINUX_UPDATE_BACKENDS_H_

#include <memory>

#include "platform/curl_ftp/curl_ftp_component.h"

namespace kv {

class Crypto;
class FileSystem;
class Internet;
class PatchComponent;
class ZlibComponent;

// The backends only an update check or installation needs (HTTP, FTP,
// unpacking, patching, the crypto library for the signature check). They live in a
// module of their own, loaded when the first check runs, so that a start
// with nothing to check does not pay for loading their libraries.
class UpdateBackends {
 public:
  virtual ~UpdateBackends() = default;
  // The process-long Internet library.
  virtual Internet& InternetLibrary() = 0;
  virtual std::unique_ptr<FtpComponent> MakeFtp(FileSystem& files,
                                                const CurlFtpOptions& options) = 0;
  virtual std::unique_ptr<ZlibComponent> MakeZlib(FileSystem& files) = 0;
  virtual std::unique_ptr<PatchComponent> MakePatcher(FileSystem& files) = 0;
  // The process-long crypto library.
  virtual Crypto& CryptoLibrary() = 0;
};

// The module's one entry point: returns its process-long backends.
using UpdateBackendsEntry = UpdateBackends* (*)();
inline constexpr char kUpdateBackendsEntryName[] = "KvUpdateBackends";

}  // namespace kv

#endif  // KV_APP_LINUX_UPDATE_BACKENDS_H_
