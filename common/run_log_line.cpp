/*
 * Builds one run-log line from a timestamp and process id prefix, the event with its line breaks
 * and control characters replaced, and a closing newline.
 */
#include "common/run_log_line.h"

#include <cstdio>

namespace kv {

std::string RunLogLine(const DateTime& local_time, int milliseconds, std::uint32_t process_id,
                       std::string_view event) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%lu] ", local_time.year,
                local_time.month, local_time.day, local_time.hour, local_time.minute,
                local_time.second, milliseconds, static_cast<unsigned long>(process_id));
  std::string line = stamp;
  // The reserve covers the prefix, the event and the newline when nothing expands; each " / " adds
  // two more characters.
  line.reserve(line.size() + event.size() + 1);
  for (std::size_t i = 0; i < event.size(); ++i) {
    const char c = event[i];
    if (c == '\r' || c == '\n') {
      // A CR followed by an LF is taken as one break, so "a\r\nb" becomes "a / b" rather than "a /
      // / b".
      if (c == '\r' && i + 1 < event.size() && event[i + 1] == '\n') ++i;
      line += " / ";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      line += ' ';
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
}

}  // namespace kv
