#ifndef KV_APP_WINDOWS_NETWORK_PARTS_H_
#define KV_APP_WINDOWS_NETWORK_PARTS_H_

#include <functional>
#include <memory>

#include "launcher/update_settings.h"
#include "platform/credentials.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/ftp_component.h"
#include "platform/internet_session.h"
#include "platform/patch_component.h"
#include "platform/zlib_component.h"

namespace kv {

// The Windows program's network, unpacking and signature parts: WinInet for
// the probe, the Winsock FTP component, zlib, the zstd patcher for deltas,
// the Credential Manager for the FTP password and CNG for the signature
// check.
struct NetworkParts {
  std::unique_ptr<Internet> internet;
  std::unique_ptr<Credentials> credentials;
  std::unique_ptr<Crypto> crypto;
  // Made when the connection window loads, with the update settings of
  // that moment (TLS required or not, the authorities to trust).
  std::function<std::unique_ptr<FtpComponent>(const FtpClientOptions& options)> ftp;
  std::function<std::unique_ptr<ZlibComponent>()> zlib;
  std::function<std::unique_ptr<PatchComponent>()> patcher;
};

NetworkParts MakeNetworkParts(FileSystem& files);

}  // namespace kv

#endif  // KV_APP_WINDOWS_NETWORK_PARTS_H_
