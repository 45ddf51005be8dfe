/*
 * Maps libcurl's result codes onto InternetFailure, grouping codes that call for the same
 * handling; any code not listed becomes kOther.
 */
#include "platform/curl/curl_failure.h"

namespace kv {

InternetFailure FailureFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return InternetFailure::kNone;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return InternetFailure::kBadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return InternetFailure::kUnreachable;
    case CURLE_OPERATION_TIMEDOUT:
      return InternetFailure::kTimedOut;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    // A failed TLS handshake counts as a dropped connection, while a certificate that fails
    // verification or an unreadable CA bundle is kUntrusted.
    case CURLE_SSL_CONNECT_ERROR:
      return InternetFailure::kDropped;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return InternetFailure::kUntrusted;
    case CURLE_RANGE_ERROR:
      return InternetFailure::kRangeIgnored;
    default:
      return InternetFailure::kOther;
  }
}

}  // namespace kv
