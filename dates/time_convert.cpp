/*
 * Parses dates sent by web servers in ISO 8601 or RFC 1123 form. The zone written in the text is
 * taken off to reach UTC, then the machine's current offset from the TimeZone service is added.
 * Both parsers build the date with MakeDateTime, so fields out of range carry instead of failing,
 * then shift it with AddSeconds and pass it through UtcToLocal. Text is picked apart by fixed
 * character positions counted from 1.
 */
#include "dates/time_convert.h"

#include <cstddef>
#include <string>

#include "dates/date_arithmetic.h"
#include "common/numeric_text.h"
#include "dates/rfc1123_reader.h"
#include "common/run_time_error.h"
#include "common/text.h"

namespace kv {
namespace {

// Character positions below count from 1, as the layouts are described.
std::string_view Mid(std::string_view text, std::size_t start, std::size_t length) {
  // Start 0 wraps around in the unsigned subtraction and yields empty text; substr clips a length
  // that runs past the end.
  if (start - 1 >= text.size()) return {};
  return text.substr(start - 1, length);
}

std::string_view Right(std::string_view text, std::size_t length) {
  return length >= text.size() ? text : text.substr(text.size() - length);
}

std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(what, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos)).append(with);
    pos = hit + what.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string RemoveChars(std::string_view text, std::string_view chars) {
  std::string out;
  for (char c : text) {
    if (chars.find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

// The number made by the leading digits; 0 when the text starts otherwise.
int LeadingDigits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::int64_t ZoneSeconds(int hours, int minutes) {
  return static_cast<std::int64_t>(hours) * 3600 + static_cast<std::int64_t>(minutes) * 60;
}

}  // namespace

std::int32_t TimeConvert::GetUtcOffsetSeconds() {
  TimeZoneInformation info;
  const std::uint32_t id = zone_.GetTimeZoneInformation(info);
  // The bias is in minutes with the opposite sign: a bias of -60 in standard time gives +3600.
  std::int32_t offset = -info.bias * 60;
  // The daylight bias counts only when the query reports daylight time and a daylight month is
  // set; bias -60 with daylight bias -60 gives 7200.
  if (id == kTimeZoneIdDaylight && info.daylight_month != 0) offset -= info.daylight_bias * 60;
  return offset;
}

DateTime TimeConvert::UtcToLocal(const DateTime& utc) {
  return AddSeconds(utc, GetUtcOffsetSeconds());
}

DateTime TimeConvert::ParseInternetDate(std::string_view text) {
  const std::string_view trimmed = TrimSpaces(text);
  // In "1994-11-15T08:12:31Z" the 11th character is "T".
  if (Mid(trimmed, 11, 1) == "T") return ParseIsoDate(trimmed);
  return ParseRfcDate(trimmed);
}

DateTime TimeConvert::ParseIsoDate(std::string_view text) {
  const DateTime t =
      MakeDateTime(TextToInteger32(Mid(text, 1, 4)), TextToInteger32(Mid(text, 6, 2)),
                   TextToInteger32(Mid(text, 9, 2)), TextToInteger32(Mid(text, 12, 2)),
                   TextToInteger32(Mid(text, 15, 2)), TextToInteger32(Mid(text, 18, 2)));
  // The zone starts after the 19 characters of yyyy-mm-ddThh:mm:ss. "Z" becomes "+00:00", so every
  // zone has a sign and hour digits.
  std::string zone =
      ReplaceAll(ReplaceAll(Mid(text, 20, std::string_view::npos), "Z", "+00:00"), "z", "+00:00");
  if (zone.size() < 4) Raise(kErrInvalidArgument);
  const bool ahead = zone.front() == '+';
  const int hours = LeadingDigits(Mid(zone, 2, 2));
  // The minutes are the last two characters, which suits both +hh:mm and +hhmm.
  const int minutes = TextToInteger32(Right(zone, 2));
  const std::int64_t shift = ZoneSeconds(hours, minutes);
  // An eastern zone is subtracted to reach UTC: 10:00 written with "+02:00" becomes 08:00 UTC.
  return UtcToLocal(AddSeconds(t, ahead ? -shift : shift));
}

DateTime TimeConvert::ParseRfcDate(std::string_view original) {
  std::string text(original);
  // GMT is rewritten as "+0000" so that the sign and digit reading below finds a numeric zone.
  if (text.find("GMT") != std::string::npos) text = ReplaceAll(text, "GMT", "+0000");
  // "Tue, 15 Nov 1994 08:12:31" is exactly 25 characters, a full date with no zone, so it is given
  // "+0000".
  if (text.size() == 25) text += " +0000";
  // The reader treats a weekday word only as filler, so any name will do here.
  if (text.find(',') == std::string::npos) text = "Thu, " + text;

  DateFields fields;
  // The result is not checked: after a failed read every field is 0, and MakeDateTime turns that
  // into 1999-11-30.
  ReadRfc1123Date(text, fields);
  const DateTime t = MakeDateTime(fields.year, fields.month, fields.day, fields.hour, fields.minute,
                                  fields.second);

  // The sign is the fifth character from the end once colons are gone; a
  // text too short to have one counts as ahead.
  const std::string no_colons = RemoveChars(text, ":");
  // For "... 08:12:31 -0500" the text without colons ends in "081231 -0500", and its fifth
  // character from the end is '-'.
  const bool ahead = no_colons.size() < 5 || no_colons[no_colons.size() - 5] != '-';

  std::int64_t shift = 0;
  // If no blank exists, the shift stays 0 and the date is taken as UTC.
  const std::size_t blank = text.rfind(' ');
  if (blank != std::string::npos) {
    // The blank sits at 1-based position blank + 1 and the sign at blank + 2, so the zone digits
    // start at blank + 3.
    const std::string zone = RemoveChars(Mid(text, blank + 3, std::string_view::npos), ": ");
    // The hours come from the first two zone digits and the minutes from the last two characters
    // of the text: " -0500" gives 5 and 0.
    shift = ZoneSeconds(LeadingDigits(Mid(zone, 1, 2)), LeadingDigits(Right(text, 2)));
  }
  return UtcToLocal(AddSeconds(t, ahead ? -shift : shift));
}

}  // namespace kv
