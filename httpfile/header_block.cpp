#include "httpfile/header_block.h"

#include <algorithm>

#include "common/numeric_text.h"
#include "common/run_time_error.h"
#include "common/text.h"

namespace kv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> FillHeaderBuffer(std::string_view block) {
  if (block.size() >= kHeaderBufferSize) return std::nullopt;
  std::string buffer(kHeaderBufferSize, ' ');
  std::copy(block.begin(), block.end(), buffer.begin());
  buffer[block.size()] = '\0';
  return buffer;
}

std::optional<std::string> FindHeaderValue(std::string_view buffer,
                                           std::string_view lower_name_colon_blank) {
  const std::string lower = Lower(buffer);
  const std::size_t found = lower.find(lower_name_colon_blank);
  if (found == std::string::npos) return std::nullopt;
  const std::size_t start = found + lower_name_colon_blank.size();
  std::size_t end = buffer.find("\r\n", start);
  // A block always ends in CR LF; without one the value stops at the NUL
  // rather than running into the blanks behind it.
  if (end == std::string_view::npos) end = std::min(buffer.find('\0', start), buffer.size());
  return std::string(buffer.substr(start, end - start));
}

std::int32_t DecimalTextToInteger32(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits_start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const bool any_digit = i > digits_start;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // Only plain decimal digits count: hex "&H..", fractions and exponents
  // are no length.
  if (!any_digit || i != text.size()) Raise(kErrTypeMismatch);
  return TextToInteger32(text);
}

bool NamesMissingFile(std::string_view buffer) {
  return buffer.find("HTTP/1.1 404 Object Not Found") != std::string_view::npos ||
         buffer.find("HTTP/1.1 404 File Not Found") != std::string_view::npos;
}

}  // namespace kv
