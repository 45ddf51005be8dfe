/*
 * Reads the text of an FTP server's replies: the code that closes a reply, the data port from an
 * EPSV or PASV answer, and a SIZE answer's number; it also checks a command argument for CR, LF
 * and NUL. Each parser gives nothing for malformed text instead of a partial value.
 */
#include "platform/winsock_ftp/ftp_reply.h"

#include <charconv>

#include "common/port_number.h"

namespace kv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only a whole string of digits, optionally signed, counts: "12a", "" or a value past int64 give
// nothing.
std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<int> FinalReplyCode(std::string_view line) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) {
    return std::nullopt;
  }
  // "211-" (a multi-line reply's first line) and "2130" give nothing.
  if (line.size() > 3 && line[3] != ' ') return std::nullopt;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

std::optional<std::uint16_t> ExtendedPassivePort(std::string_view text) {
  const std::size_t open = text.find('(');
  const std::size_t close = text.find(')', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  std::string_view inside = text.substr(open + 1, close - open - 1);
  // "|||port|": any delimiter, the same four times.
  if (inside.size() < 5) return std::nullopt;
  const char d = inside[0];
  if (inside[1] != d || inside[2] != d || inside.back() != d) return std::nullopt;
  // "|||6446|" has size 8, so the number is the 4 characters from index 3: "6446".
  const auto value = Number(inside.substr(3, inside.size() - 4));
  if (!value) return std::nullopt;
  return PortNumber(*value);
}

std::optional<std::uint16_t> PassivePort(std::string_view text) {
  // Six numbers separated by commas, the first digit starting the list.
  std::size_t start = 0;
  while (start < text.size() && !IsDigit(text[start])) ++start;
  // All six numbers must be 0 to 255 and joined by commas, but only the last two are used.
  std::int64_t numbers[6];
  std::size_t at = start;
  for (int i = 0; i < 6; ++i) {
    std::size_t end = at;
    while (end < text.size() && IsDigit(text[end])) ++end;
    const auto value = Number(text.substr(at, end - at));
    if (!value || *value > 255) return std::nullopt;
    numbers[i] = *value;
    if (i < 5) {
      if (end >= text.size() || text[end] != ',') return std::nullopt;
      at = end + 1;
    }
  }
  // "127,0,0,1,25,46" gives 25 * 256 + 46 = 6446; text after the sixth number is ignored.
  return PortNumber(numbers[4] * 256 + numbers[5]);
}

bool IsSafeArgument(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<std::int64_t> SizeFromReply(std::string_view text) {
  const auto value = Number(text);
  // Number accepts a minus sign, so a negative size is refused here.
  if (!value || *value < 0) return std::nullopt;
  return value;
}

}  // namespace kv
