/*
 * Builds curl FTP options from client settings, converting any named CA bundle path to a host
 * path.
 */
#include "app/linux/ftp_options.h"

namespace kv {

CurlFtpOptions FtpOptionsFor(const FtpClientOptions& client, FileSystem& files) {
  CurlFtpOptions options;
  options.require_tls = client.require_tls;
  if (!client.ca_file.empty()) options.ca_file = files.HostPath(client.ca_file);
  return options;
}

}  // namespace kv
