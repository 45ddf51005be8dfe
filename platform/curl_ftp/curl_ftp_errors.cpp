#include "platform/curl_ftp/curl_ftp_errors.h"

#include <curl/curl.h>

namespace kv {

std::optional<FtpErrorNotice> ErrorNoticeFor(int curl_code) {
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
      return FtpErrorNotice{kWsaTimedOut, "Connection timed out"};
    case CURLE_COULDNT_CONNECT:
      return FtpErrorNotice{kWsaConnectionRefused, "Connection refused"};
    case CURLE_COULDNT_RESOLVE_HOST:
      return FtpErrorNotice{kWsaHostNotFound, "Host not found"};
    default:
      return std::nullopt;
  }
}

}  // namespace kv
