/*
 * Turns a WinInet or Winsock error number into the program's InternetFailure kinds. ERROR_SUCCESS
 * alone becomes kNone, which LastFailureOr takes as "no number of its own"; every number not
 * listed becomes kOther.
 */
#include "platform/wininet/wininet_failure.h"

#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

namespace kv {

InternetFailure FailureFromWinInet(unsigned long error) {
  switch (error) {
    case ERROR_SUCCESS:
      return InternetFailure::kNone;
    // Addresses WinInet itself refuses count as bad addresses, not as network trouble.
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
    case ERROR_INTERNET_INVALID_OPERATION:
      return InternetFailure::kBadAddress;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_CANNOT_CONNECT:
      return InternetFailure::kUnreachable;
    case ERROR_INTERNET_TIMEOUT:
    case WSAETIMEDOUT:  // Wine passes the socket's own number up from a read
      return InternetFailure::kTimedOut;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case WSAECONNRESET:  // the socket's own numbers, as Wine passes them up
    case WSAECONNABORTED:
      return InternetFailure::kDropped;
    // Every certificate complaint is kUntrusted, apart from a failed TLS channel, which counts as
    // dropped above.
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_INVALID_CERT:
      return InternetFailure::kUntrusted;
    default:
      return InternetFailure::kOther;
  }
}

}  // namespace kv
