#ifndef KV_COMMON_RUN_LOG_LINE_H_
#define KV_COMMON_RUN_LOG_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/date_time.h"

namespace kv {

// One line of the run log:
//   "2026-12-17 21:04:05.123 [4242] <event>\n"
// The event stays one line: a CR, an LF or a CR LF inside becomes " / ",
// and any other control character a space.
std::string RunLogLine(const DateTime& local_time, int milliseconds, std::uint32_t process_id,
                       std::string_view event);

}  // namespace kv

#endif  // KV_COMMON_RUN_LOG_LINE_H_
