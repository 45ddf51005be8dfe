/*
 * Copies the two FTP settings, the TLS requirement and the CA file, into the Winsock client's
 * options.
 */
#include "app/windows/ftp_options.h"

namespace kv {

WinsockFtpOptions WinsockFtpOptionsFor(const FtpClientOptions& client) {
  WinsockFtpOptions options;
  options.require_tls = client.require_tls;
  options.ca_file = client.ca_file;
  return options;
}

}  // namespace kv
