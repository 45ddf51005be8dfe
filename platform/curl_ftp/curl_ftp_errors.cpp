/*
 * Turns a libcurl result code into the socket-style error notification the FTP component raises,
 * or nothing when that failure raises none.
 */
#include "platform/curl_ftp/curl_ftp_errors.h"

#include <curl/curl.h>

#include "common/error_numbers.h"

namespace kv {

std::optional<FtpErrorNotice> ErrorNoticeFor(int curl_code) {
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_OPERATION_TIMEDOUT:
    // Also the wait for the server to connect back for an active-mode data connection.
    case CURLE_FTP_ACCEPT_TIMEOUT:
      return FtpErrorNotice{kErrConnectionTimedOut, "Connection timed out"};
    case CURLE_COULDNT_CONNECT:
      return FtpErrorNotice{kErrConnectionRefused, "Connection refused"};
    case CURLE_COULDNT_RESOLVE_HOST:
      return FtpErrorNotice{kErrHostNotFound, "Host not found"};
    default:
      return std::nullopt;
  }
}

}  // namespace kv
