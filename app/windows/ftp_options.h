#ifndef KV_APP_WINDOWS_FTP_OPTIONS_H_
#define KV_APP_WINDOWS_FTP_OPTIONS_H_

#include "launcher/update_settings.h"
#include "platform/winsock_ftp/winsock_ftp_component.h"

namespace kv {

// The FTP client's options: TLS required or not, and the certificate
// authorities to trust instead of the system's (a native path on Windows,
// used as written).
WinsockFtpOptions WinsockFtpOptionsFor(const FtpClientOptions& client);

}  // namespace kv

#endif  // KV_APP_WINDOWS_FTP_OPTIONS_H_
