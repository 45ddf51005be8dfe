/*
 * Reads an Internet date into raw fields with a cursor that only moves forward. Read takes the
 * parts in a fixed order: weekday and comma, day, month name, year, then the time. Any mismatch
 * fails the whole read, and the cursor never backs up. ReadRfc1123Date reads into a local and
 * copies it out only on success, so the caller gets either every field read or every field zero.
 */
#include "dates/rfc1123_reader.h"

#include <array>
#include <cstddef>

#include "common/text.h"

namespace kv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  // Past the end this returns NUL, so callers can compare without checking AtEnd; a NUL inside the
  // text reads the same.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++pos_;
  }

  // Blanks and at most one dash between date parts.
  bool SkipDateSeparator() {
    const std::size_t start = pos_;
    SkipBlanks();
    if (Peek() == '-') {
      ++pos_;
      SkipBlanks();
    }
    // This is true only when something was skipped, so "15Nov" fails. "15--Nov" also fails,
    // because the second dash is left for Word, which then reads an empty month.
    return pos_ > start;
  }

  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  // A run of 1 to max_digits digits.
  bool Number(std::size_t max_digits, int& value) {
    std::size_t count = 0;
    int result = 0;
    while (!AtEnd() && IsDigit(Peek())) {
      // Too many digits fail the read instead of stopping early: "123" with max_digits 2 is false.
      // The limit of 4 digits also keeps result small.
      if (++count > max_digits) return false;
      result = result * 10 + (Peek() - '0');
      ++pos_;
    }
    if (count == 0) return false;
    value = result;
    return true;
  }

  std::string_view Word() {
    const std::size_t start = pos_;
    while (!AtEnd() && IsLetter(Peek())) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// 1 to 12 for an English month name or its first three letters, else 0.
int MonthNumber(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  // Any prefix of three letters or more matches: "Sept" gives 9 and "Jun" gives 6.
  if (word.size() < 3) return 0;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    const std::string_view name = kMonths[m];
    // A word longer than the name cannot match it, so "Mayday" matches no month and gives 0.
    if (word.size() > name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) same = Lower(word[i]) == name[i];
    if (same) return static_cast<int>(m) + 1;
  }
  return 0;
}

bool Read(Cursor& in, DateFields& out) {
  in.SkipBlanks();
  // The weekday is a filler: any word followed by a comma.
  if (IsLetter(in.Peek())) {
    in.Word();
    if (!in.Take(',')) return false;
  }
  in.SkipBlanks();
  if (!in.Number(2, out.day)) return false;
  if (!in.SkipDateSeparator()) return false;
  out.month = MonthNumber(in.Word());
  if (out.month == 0) return false;
  if (!in.SkipDateSeparator()) return false;
  if (!in.Number(4, out.year)) return false;
  in.SkipBlanks();
  if (!in.Number(2, out.hour) || !in.Take(':') || !in.Number(2, out.minute)) return false;
  // Seconds are optional, but a second colon must be followed by digits.
  if (in.Take(':') && !in.Number(2, out.second)) return false;
  // The zone, if any, must stand apart from the time.
  return in.AtEnd() || in.Peek() == ' ' || in.Peek() == '\t';
}

}  // namespace

bool ReadRfc1123Date(std::string_view text, DateFields& fields) {
  Cursor in(text);
  DateFields read;
  const bool ok = Read(in, read);
  // On failure the fields already read are dropped in favour of all zeros.
  fields = ok ? read : DateFields{};
  return ok;
}

}  // namespace kv
