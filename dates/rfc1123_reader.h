#ifndef KV_DATES_RFC1123_READER_H_
#define KV_DATES_RFC1123_READER_H_

#include <string_view>

namespace kv {

// The fields of a written date exactly as written: no zone is applied and
// no range is checked.
struct DateFields {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Reads an Internet date of the layout "Thu, 15 Nov 1994 08:12:31 +0000":
// an optional weekday word and comma, the day, the English month name
// (three letters or more, any letter case), the year, and the time as
// hh:mm or hh:mm:ss. Blanks or dashes separate the date parts, so the older
// "Tuesday, 15-Nov-94 08:12:31 GMT" layout reads too. Whatever follows the
// time (the zone) is ignored. Returns false, with every field 0, when the
// text does not have that layout.
bool ReadRfc1123Date(std::string_view text, DateFields& fields);

}  // namespace kv

#endif  // KV_DATES_RFC1123_READER_H_
