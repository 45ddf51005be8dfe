/*
 * Turns update settings into curl FTP options: TLS requirement copied, CA file mapped to a host
 * path only when set.
 */
#include "app/wiring/ftp_options.h"

namespace kv {

CurlFtpOptions FtpOptionsFor(const UpdateSettings& settings, FileSystem& files) {
  CurlFtpOptions options;
  options.require_tls = settings.ftp_require_tls;
  if (!settings.ftp_ca_file.empty()) options.ca_file = files.HostPath(settings.ftp_ca_file);
  return options;
}

}  // namespace kv
