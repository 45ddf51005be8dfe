// Any header block through the probe to its results. The results must be
// what the block says by a plain reading of the rules: Last-Modified and
// Content-Length by their first mention (any letter case), a length of
// blanks, sign and decimal digits in the signed 32-bit range or error 13
// or 6, the two missing-file status lines. The Last-Modified text then goes
// through the date conversion, which may raise only for the ISO form.

#include <cstdint>
#include <optional>
#include <string>

#include "common/run_time_error.h"
#include "dates/time_convert.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_internet_session.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_time_zone.h"
#include "fuzz/fuzz_check.h"
#include "httpfile/internet_file.h"

namespace {

constexpr std::size_t kBufferSize = 1024;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The value after the first case-blind `name` in `buffer`, to CR LF, or to
// the NUL when no CR LF follows.
std::optional<std::string> ValueOf(const std::string& buffer, std::string_view name) {
  for (std::size_t at = 0; at + name.size() <= buffer.size(); ++at) {
    std::size_t k = 0;
    while (k < name.size() && Lower(buffer[at + k]) == name[k]) ++k;
    if (k < name.size()) continue;
    const std::size_t start = at + name.size();
    std::size_t end = buffer.find("\r\n", start);
    if (end == std::string::npos) end = buffer.find('\0', start);
    if (end == std::string::npos) end = buffer.size();
    return buffer.substr(start, end - start);
  }
  return std::nullopt;
}

// A length: its value, or the error number it must raise.
struct Length {
  std::int32_t value = 0;
  int error = 0;
};

Length ReadLength(std::string_view text) {
  std::size_t i = 0;
  auto blank = [&](std::size_t k) { return text[k] == ' ' || text[k] == '\t'; };
  while (i < text.size() && blank(i)) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t first = i;
  std::int64_t value = 0;
  bool huge = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    if (value > (std::int64_t{1} << 40)) {
      huge = true;
      value = std::int64_t{1} << 40;
    }
  }
  const bool digits = i > first;
  while (i < text.size() && blank(i)) ++i;
  if (!digits || i != text.size()) return {0, kv::kErrTypeMismatch};
  if (negative) value = -value;
  if (huge || value > INT32_MAX || value < INT32_MIN) return {0, kv::kErrOverflow};
  return {static_cast<std::int32_t>(value), 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string block(kv::fuzz::Bytes(data, size));
  kv::FakeInternet internet;
  internet.remote.head = kv::HeadAnswer{true, block, 200};
  kv::FakeFileSystem files;
  kv::FakeMessagePump pump;
  kv::InternetFile file(internet, files, pump);
  file.SetURL("http://server/upd/kv32.upd");

  int error = 0;
  try {
    file.RequestInformation();
  } catch (const kv::RunTimeError& e) {
    error = e.Number();
  }

  if (block.size() >= kBufferSize) {
    // Too long for the buffer: only the status counts.
    KV_FUZZ_CHECK(error == 0);
    KV_FUZZ_CHECK(file.FileExists());
    KV_FUZZ_CHECK(file.FileSize() == -1);
    KV_FUZZ_CHECK(file.LastModified() == "Not Available");
  } else {
    std::string buffer = block + '\0';
    buffer.resize(kBufferSize, ' ');
    const auto modified = ValueOf(buffer, "last-modified: ");
    KV_FUZZ_CHECK(file.LastModified() == modified.value_or("Not Available"));
    const auto length_text = ValueOf(buffer, "content-length: ");
    const Length length = length_text ? ReadLength(*length_text) : Length{-1, 0};
    KV_FUZZ_CHECK(error == length.error);
    if (error == 0) {
      KV_FUZZ_CHECK(file.FileSize() == length.value);
      const bool missing = buffer.find("HTTP/1.1 404 Object Not Found") != std::string::npos ||
                           buffer.find("HTTP/1.1 404 File Not Found") != std::string::npos;
      KV_FUZZ_CHECK(file.FileExists() == !missing);
    } else {
      KV_FUZZ_CHECK(file.FileSize() == 0);  // left as it was
    }
  }

  kv::FakeTimeZone zone;
  kv::TimeConvert convert(zone);
  const std::string modified_text = file.LastModified();
  std::string_view trimmed = modified_text;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  try {
    convert.ParseInternetDate(modified_text);
  } catch (const kv::RunTimeError& e) {
    KV_FUZZ_CHECK(trimmed.size() > 10 && trimmed[10] == 'T');
    KV_FUZZ_CHECK(e.Number() == kv::kErrTypeMismatch || e.Number() == kv::kErrInvalidArgument ||
                  e.Number() == kv::kErrOverflow);
  }
  return 0;
}
