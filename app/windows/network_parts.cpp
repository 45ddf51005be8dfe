/*
 * Builds the Windows network parts over one file system: the internet library, credentials and
 * crypto at once, and makers that create the FTP, zlib and patch components when called.
 */
#include "app/windows/network_parts.h"

#include "app/windows/ftp_options.h"
#include "platform/cng/cng_crypto.h"
#include "platform/wincred/wincred_credentials.h"
#include "platform/wininet/wininet_internet.h"
#include "platform/winsock_ftp/winsock_ftp_component.h"
#include "platform/zlib/zlib_file_component.h"
#include "platform/zstd/zstd_patch_component.h"

namespace kv {

// The makers capture `files` by reference, so that FileSystem must outlive every maker and each
// component they make.
NetworkParts MakeNetworkParts(FileSystem& files) {
  return {std::make_unique<WinInetInternet>(), std::make_unique<WinCredCredentials>(),
          std::make_unique<CngCrypto>(),
          [&files](const FtpClientOptions& options) {
            return std::make_unique<WinsockFtpComponent>(files, WinsockFtpOptionsFor(options));
          },
          [&files] { return std::make_unique<ZlibFileComponent>(files); },
          [&files] { return std::make_unique<ZstdPatchComponent>(files); }};
}

}  // namespace kv
