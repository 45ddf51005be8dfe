#ifndef KV_PLATFORM_CURL_FTP_CURL_FTP_ERRORS_H_
#define KV_PLATFORM_CURL_FTP_CURL_FTP_ERRORS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

// The error notification (code and description) that a failed libcurl call
// raises, in the socket error numbers the program's messages speak of:
// 10060 connection timed out, 10061 connection refused, 11001 host not
// found. Failures the server answered (a refused login, a missing file)
// and a cancelled transfer raise none: their call's result reports them.
struct FtpErrorNotice {
  std::int32_t code;
  std::string description;
};
std::optional<FtpErrorNotice> ErrorNoticeFor(int curl_code);

}  // namespace kv

#endif  // KV_PLATFORM_CURL_FTP_CURL_FTP_ERRORS_H_
