#include "launcher/is_like.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "common/run_time_error.h"

namespace kv {
namespace {

// Bytes that do not form a valid UTF-8 sequence stand for themselves,
// moved out of the code point range so they only ever equal one another.
constexpr char32_t kStrayByteBase = 0x110000;

std::u32string Decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1Fu;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0Fu;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07u;
      minimum = 0x10000;
    }
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (next & 0x3Fu);
      }
    }
    if (valid && length > 1 && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      valid = false;
    }
    if (valid) {
      out.push_back(cp);
      i += length;
    } else {
      out.push_back(kStrayByteBase + lead);
      ++i;
    }
  }
  return out;
}

// One pattern element; every kind but kStar stands for exactly one
// character of the text.
struct Token {
  enum Kind { kLiteral, kAny, kDigit, kGroup, kStar };
  explicit Token(Kind k, char32_t c = 0) : kind(k), literal(c) {}

  Kind kind;
  char32_t literal;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool Matches(char32_t c) const {
    switch (kind) {
      case kLiteral:
        return c == literal;
      case kAny:
        return true;
      case kDigit:
        return c >= U'0' && c <= U'9';
      case kGroup: {
        bool in_list = false;
        for (const auto& [low, high] : ranges) {
          if (c >= low && c <= high) {
            in_list = true;
            break;
          }
        }
        return in_list != negated;
      }
      case kStar:
        break;
    }
    return false;
  }
};

Token ParseGroup(const std::u32string& list) {
  Token token(Token::kGroup);
  std::size_t i = 0;
  if (!list.empty() && list[0] == U'!') {
    token.negated = true;
    i = 1;
  }
  while (i < list.size()) {
    // "x-y" is a range only when "-" has a character on both sides, so a
    // "-" first or last in the list is itself.
    if (i + 2 < list.size() && list[i + 1] == U'-') {
      if (list[i] > list[i + 2]) Raise(kErrInvalidArgument);
      token.ranges.emplace_back(list[i], list[i + 2]);
      i += 3;
    } else {
      token.ranges.emplace_back(list[i], list[i]);
      ++i;
    }
  }
  return token;
}

std::vector<Token> Parse(const std::u32string& pattern) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char32_t c = pattern[i];
    switch (c) {
      case U'?':
        tokens.emplace_back(Token::kAny);
        break;
      case U'#':
        tokens.emplace_back(Token::kDigit);
        break;
      case U'*':
        // A run of stars matches what one star does.
        if (tokens.empty() || tokens.back().kind != Token::kStar) {
          tokens.emplace_back(Token::kStar);
        }
        break;
      case U'[': {
        const std::size_t close = pattern.find(U']', i + 1);
        if (close == std::u32string::npos) Raise(kErrInvalidArgument);
        tokens.push_back(ParseGroup(pattern.substr(i + 1, close - i - 1)));
        i = close;
        break;
      }
      default:
        tokens.emplace_back(Token::kLiteral, c);
        break;
    }
  }
  return tokens;
}

}  // namespace

bool IsLike(std::string_view text, std::string_view pattern) {
  const std::u32string chars = Decode(text);
  const std::vector<Token> tokens = Parse(Decode(pattern));

  // Every token but "*" takes exactly one character, so on a mismatch it
  // is enough to let the latest "*" take one more character and retry from
  // there: earlier stars never need to give anything back. This keeps the
  // work at most text length times pattern length.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = tokens.size();
  std::size_t star_text = 0;
  while (t < chars.size()) {
    if (p < tokens.size() && tokens[p].kind == Token::kStar) {
      star = p++;
      star_text = t;
    } else if (p < tokens.size() && tokens[p].Matches(chars[t])) {
      ++p;
      ++t;
    } else if (star != tokens.size()) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens.size() && tokens[p].kind == Token::kStar) ++p;
  return p == tokens.size();
}

}  // namespace kv
