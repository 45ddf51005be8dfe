#include "app/windows/ftp_options.h"

namespace kv {

WinsockFtpOptions WinsockFtpOptionsFor(const UpdateSettings& settings) {
  WinsockFtpOptions options;
  options.require_tls = settings.ftp_require_tls;
  options.ca_file = settings.ftp_ca_file;
  return options;
}

}  // namespace kv
