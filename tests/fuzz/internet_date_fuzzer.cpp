// The date conversions on any text. The RFC form never raises and the ISO
// form raises only its listed errors; what the field reader reads, written
// back in the plain layout, reads to the same fields and converts to the
// same instant; a plain ISO text converts to its fields in UTC.

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/run_time_error.h"
#include "dates/date_arithmetic.h"
#include "dates/rfc1123_reader.h"
#include "dates/time_convert.h"
#include "fakes/fake_time_zone.h"
#include "fuzz/fuzz_check.h"

namespace {

bool SameFields(const kv::DateFields& a, const kv::DateFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 512) return 0;
  const std::string text(kv::fuzz::Bytes(data, size));
  kv::FakeTimeZone zone;
  zone.SetDaylight((size & 1) != 0);
  kv::TimeConvert convert(zone);

  std::string_view trimmed = text;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  const bool iso = trimmed.size() > 10 && trimmed[10] == 'T';
  try {
    convert.ParseInternetDate(text);
  } catch (const kv::RunTimeError& e) {
    KV_FUZZ_CHECK(iso);
    KV_FUZZ_CHECK(e.Number() == kv::kErrTypeMismatch || e.Number() == kv::kErrInvalidArgument ||
                  e.Number() == kv::kErrOverflow);
  }
  convert.ParseRfcDate(text);  // never raises

  kv::DateFields fields;
  if (kv::ReadRfc1123Date(text, fields)) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char plain[64];
    std::snprintf(plain, sizeof plain, "Mon, %02d %s %04d %02d:%02d:%02d +0000", fields.day,
                  kMonths[fields.month - 1], fields.year, fields.hour, fields.minute,
                  fields.second);
    kv::DateFields again;
    KV_FUZZ_CHECK(kv::ReadRfc1123Date(plain, again));
    KV_FUZZ_CHECK(SameFields(fields, again));
    const kv::DateTime utc = kv::MakeDateTime(fields.year, fields.month, fields.day, fields.hour,
                                              fields.minute, fields.second);
    KV_FUZZ_CHECK(convert.ParseRfcDate(plain) == convert.UtcToLocal(utc));
  } else {
    KV_FUZZ_CHECK(SameFields(fields, kv::DateFields{}));
  }

  // "yyyy-mm-ddThh:mm:ssZ" of digits: the fields as written, in UTC.
  if (text.size() == 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' &&
      text[13] == ':' && text[16] == ':' && text[19] == 'Z') {
    const std::string_view t = text;
    if (AllDigits(t.substr(0, 4)) && AllDigits(t.substr(5, 2)) && AllDigits(t.substr(8, 2)) &&
        AllDigits(t.substr(11, 2)) && AllDigits(t.substr(14, 2)) && AllDigits(t.substr(17, 2))) {
      auto number = [&](std::size_t at, std::size_t n) { return std::stoi(text.substr(at, n)); };
      const kv::DateTime utc = kv::MakeDateTime(number(0, 4), number(5, 2), number(8, 2),
                                                number(11, 2), number(14, 2), number(17, 2));
      KV_FUZZ_CHECK(convert.ParseInternetDate(text) == convert.UtcToLocal(utc));
    }
  }
  return 0;
}
