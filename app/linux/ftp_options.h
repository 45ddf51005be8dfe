#ifndef KV_APP_LINUX_FTP_OPTIONS_H_
#define KV_APP_LINUX_FTP_OPTIONS_H_

#include "launcher/update_settings.h"
#include "platform/curl_ftp/curl_ftp_component.h"
#include "platform/file_system.h"

namespace kv {

// The FTP component's options: TLS required or not, and the certificate
// authorities to trust (the setting may name the bundle with a drive path,
// as every path of the settings file).
CurlFtpOptions FtpOptionsFor(const FtpClientOptions& client, FileSystem& files);

}  // namespace kv

#endif  // KV_APP_LINUX_FTP_OPTIONS_H_
