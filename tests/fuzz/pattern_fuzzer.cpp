// The two wildcard matchers against straightforward reference matchers
// (a table over every pair of positions, no cleverness): the window title
// test of the instance search, and the file search's name test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "fuzz/fuzz_check.h"
#include "launcher/is_like.h"
#include "platform/posix_fs/wildcard_match.h"

namespace {

// UTF-8 code points; a byte that starts no valid sequence stands for
// itself, outside the code point range.
std::u32string Characters(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte fixes the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. A continuation byte or 0xF8 and above gives 0, which is never valid.
    const std::size_t length =
        lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    bool valid = length != 0 && i + length <= text.size();
    // The mask 0x7F >> length keeps the lead's payload bits, 5, 4 or 3 for lengths 2 to 4. For
    // example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = length <= 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Each length has a least code point, so an overlong form such as C0 80 (value 0, below 0x80)
    // is rejected, as are values past 0x10FFFF and UTF-16 surrogates.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && length > 1 &&
        (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      valid = false;
    }
    // A rejected sequence yields only its lead, as 0x110000 + lead, which lies above every code
    // point and so equals only the same byte. The scan moves one byte on, so each following
    // continuation byte is mapped the same way.
    out.push_back(valid ? cp : 0x110000 + lead);
    i += valid ? length : 1;
  }
  return out;
}

// True when the list between "[" and "]" holds c.
bool InList(const std::u32string& list, char32_t c) {
  // A leading "!" negates the list: "!a-c" finds 'b', and the final comparison then turns true
  // into false.
  const bool negated = !list.empty() && list[0] == U'!';
  bool found = false;
  for (std::size_t i = negated ? 1 : 0; i < list.size();) {
    // A range needs a character on each side of "-", so in "a-" or "-a" the "-" is a plain
    // character.
    if (i + 2 < list.size() && list[i + 1] == U'-') {
      found = found || (list[i] <= c && c <= list[i + 2]);
      i += 3;
    } else {
      found = found || list[i] == c;
      ++i;
    }
  }
  return found != negated;
}

// Nothing when the pattern is malformed (a "[" without "]", a range whose
// bounds are reversed).
std::optional<bool> ReferenceIsLike(const std::u32string& text, const std::u32string& pattern) {
  // The first pass only validates. It walks each group from "[" to the next "]" and returns
  // nothing for an unclosed group or a range such as "z-a". A "[" inside a group is passed over
  // because i jumps to the close.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != U'[') continue;
    const std::size_t close = pattern.find(U']', i + 1);
    if (close == std::u32string::npos) return std::nullopt;
    const std::u32string list = pattern.substr(i + 1, close - i - 1);
    for (std::size_t k = !list.empty() && list[0] == U'!' ? 1 : 0; k < list.size();) {
      if (k + 2 < list.size() && list[k + 1] == U'-') {
        if (list[k] > list[k + 2]) return std::nullopt;
        k += 3;
      } else {
        ++k;
      }
    }
    i = close;
  }
  // can[t][p]: text from t matches pattern from p.
  const std::size_t nt = text.size();
  const std::size_t np = pattern.size();
  std::vector<std::vector<char>> can(nt + 1, std::vector<char>(np + 1, 0));
  can[nt][np] = 1;
  // Both loops run backwards, so can[..][p + 1], can[..][next] and can[t + 1][p] are filled before
  // they are read. For a "[" group, next skips past its "]", so the whole group consumes one text
  // character.
  for (std::size_t p = np; p-- > 0;) {
    const char32_t c = pattern[p];
    std::size_t next = p + 1;
    std::u32string list;
    if (c == U'[') {
      const std::size_t close = pattern.find(U']', p + 1);
      list = pattern.substr(p + 1, close - p - 1);
      next = close + 1;
    }
    for (std::size_t t = nt + 1; t-- > 0;) {
      if (c == U'*') {
        // A star matches nothing (move on in the pattern) or one more character (stay on the
        // star); at t == nt only the first choice is open. Example: "a*" on "ab" gives can[1][1] =
        // can[2][1] = can[2][2] = 1.
        can[t][p] = can[t][p + 1] || (t < nt && can[t + 1][p]);
        continue;
      }
      if (t == nt) continue;
      const char32_t x = text[t];
      bool one = false;
      if (c == U'?') {
        one = true;
      } else if (c == U'#') {
        one = x >= U'0' && x <= U'9';
      } else if (c == U'[') {
        one = InList(list, x);
      } else {
        one = x == c;
      }
      can[t][p] = one && can[t + 1][next];
    }
    // A "[" group's inner positions are never starting points of their own.
  }
  return can[0][0] != 0;
}

// Byte-wise reference for the file search. Only "*" and "?" are special, and ignore_case folds
// just ASCII A to Z, so "[" and "#" are plain bytes and multi-byte characters are compared byte by
// byte.
bool ReferenceWildcard(std::string_view pattern, std::string_view name, bool ignore_case) {
  auto fold = [&](char c) { return ignore_case && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  const std::size_t nn = name.size();
  const std::size_t np = pattern.size();
  std::vector<std::vector<char>> can(nn + 1, std::vector<char>(np + 1, 0));
  can[nn][np] = 1;
  for (std::size_t p = np; p-- > 0;) {
    for (std::size_t n = nn + 1; n-- > 0;) {
      if (pattern[p] == '*') {
        can[n][p] = can[n][p + 1] || (n < nn && can[n + 1][p]);
      } else if (n < nn) {
        can[n][p] = (pattern[p] == '?' || fold(pattern[p]) == fold(name[n])) && can[n + 1][p + 1];
      }
    }
  }
  return can[0][0] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs are capped at 600 bytes because both references build a table of (text + 1) by (pattern
  // + 1) entries.
  if (size > 600) return 0;
  const auto [text, pattern] = kv::fuzz::SplitAtNul(kv::fuzz::Bytes(data, size));

  std::optional<bool> got;
  // When IsLike raises, got stays empty and the only error allowed is an invalid argument. The
  // comparison below then requires the reference to find the pattern malformed too.
  try {
    got = kv::IsLike(text, pattern);
  } catch (const kv::RunTimeError& e) {
    KV_FUZZ_CHECK(e.Number() == kv::kErrInvalidArgument);
  }
  KV_FUZZ_CHECK(got == ReferenceIsLike(Characters(text), Characters(pattern)));

  for (const bool ignore_case : {false, true}) {
    // A pattern ending in ".*" also accepts a name with no "." that matches the rest. Example:
    // "abc.*" on "abc" fails the plain reference but "abc" on "abc" passes, so the expectation is
    // true.
    const bool dot_star = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
    const bool expected =
        ReferenceWildcard(pattern, text, ignore_case) ||
        (dot_star && text.find('.') == std::string_view::npos &&
         ReferenceWildcard(pattern.substr(0, pattern.size() - 2), text, ignore_case));
    KV_FUZZ_CHECK(kv::MatchesWildcard(pattern, text, ignore_case) == expected);
  }
  return 0;
}
