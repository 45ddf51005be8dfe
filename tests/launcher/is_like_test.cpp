/*
 * Checks IsLike, which matches a whole text against a pattern. In the pattern, ? takes one
 * character, * takes any run including none, # takes a digit, and [..] takes one character from a
 * set or range, or one outside it after !. Table cases run through one parameterized test, grouped
 * as wildcards, bracket groups, and characters with case. Separate tests cover stray bytes, the
 * error a malformed group raises, and speed with many stars.
 */
#include "launcher/is_like.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_time_error.h"
#include "support/error_number.h"

namespace kv {
namespace {

// One table row: the text, the pattern, and whether the whole text should match.
struct Case {
  const char* text;
  const char* pattern;
  bool expected;
};

// gtest calls this to name a failing parameter, so a failure shows the text and pattern.
void PrintTo(const Case& c, std::ostream* os) {
  *os << '"' << c.text << "\" like \"" << c.pattern << '"';
}

class IsLikeMatches : public ::testing::TestWithParam<Case> {};

// The whole text must be used up: "abc" fails "*b" because the c is left over.
TEST_P(IsLikeMatches, TheWholeTextAgainstTheWholePattern) {
  EXPECT_EQ(IsLike(GetParam().text, GetParam().pattern), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Wildcards, IsLikeMatches,
                         ::testing::Values(Case{"abc", "a?c", true}, Case{"ac", "a?c", false},
                                           Case{"abbc", "a?c", false}, Case{"", "*", true},
                                           Case{"abc", "*", true}, Case{"abc", "a*", true},
                                           Case{"abc", "*c", true}, Case{"ac", "a*c", true},
                                           Case{"abc", "*b", false}, Case{"a1", "a#", true},
                                           Case{"ax", "a#", false}, Case{"a12", "a#", false},
                                           Case{"9", "#", true}, Case{"aXbXc", "*X*X*", true},
                                           Case{"aXb", "*X*X*", false}, Case{"abab", "*ab", true},
                                           Case{"ababa", "a*a*a", true}));

// A hyphen is literal first, last, or right after a range, so "[a-c-e]" holds a to c, a hyphen and
// e. ?, * and # are literal inside brackets. "[]" matches nothing and "[!]" matches any one
// character. A group takes exactly one character, so "ab" fails "[ab]".
INSTANTIATE_TEST_SUITE_P(
    Groups, IsLikeMatches,
    ::testing::Values(Case{"b", "[abc]", true}, Case{"d", "[abc]", false},
                      Case{"d", "[!abc]", true}, Case{"a", "[!abc]", false},
                      Case{"m", "[a-z]", true}, Case{"M", "[a-z]", false},
                      Case{"5", "[0-47-9]", false}, Case{"8", "[0-47-9]", true},
                      Case{"-", "[-a]", true}, Case{"-", "[a-]", true}, Case{"b", "[-a]", false},
                      Case{"-", "[!-a]", false}, Case{"-", "[a-c]", false},
                      Case{"-", "[a-c-e]", true}, Case{"d", "[a-c-e]", false},
                      Case{"?", "[?]", true}, Case{"x", "[?]", false}, Case{"*", "[*]", true},
                      Case{"x", "[*]", false}, Case{"#", "[#]", true}, Case{"1", "[#]", false},
                      Case{"!", "[a!]", true}, Case{"x", "[]", false}, Case{"x", "[!]", true},
                      Case{"]", "]", true}, Case{"x1", "[a-z]#", true}, Case{"ab", "[ab]", false}));

// Case must agree exactly, and ? or a group takes a whole multi-byte character such as ™ or 😀,
// never a single byte of it.
INSTANTIATE_TEST_SUITE_P(
    CharactersAndCase, IsLikeMatches,
    ::testing::Values(Case{"KORVANDEL", "korvandel", false}, Case{"a", "A", false},
                      Case{"", "", true}, Case{"a", "", false}, Case{"", "?", false},
                      Case{"KORVANDEL™ Fleet", "KORVANDEL™ *", true},
                      Case{"KORVANDEL™ ", "KORVANDEL™ *", true},
                      Case{"KORVANDEL™", "KORVANDEL™ *", false},
                      Case{"Korvandel™ Fleet", "KORVANDEL™ *", false},
                      Case{"KORVANDEL Fleet", "KORVANDEL™ *", false}, Case{"™", "?", true},
                      Case{"x™y", "x?y", true}, Case{"™", "[™]", true}, Case{"€", "[!™]", true},
                      Case{"™", "[€-™]", true}, Case{"😀", "?", true}, Case{"a😀b", "a?b", true}));

TEST(IsLike, TreatsEachStrayByteAsOneCharacterMatchingOnlyItself) {
  EXPECT_TRUE(
      IsLike("a\xFF"
             "b",
             "a?b"));
  EXPECT_TRUE(IsLike("\xE2\x84", "??"));  // a cut-off sequence: two stray bytes
  EXPECT_FALSE(IsLike("\xFF", "\xFE"));
  EXPECT_TRUE(IsLike("\xFF", "\xFF"));
}

// Returns the error number that IsLike raises for this pattern. The check of "[a-a]" reads 0 as
// nothing raised, so a range with equal ends is valid.
int ErrorOf(const char* pattern) {
  return ErrorNumberOf([&] { IsLike("a", pattern); });
}

TEST(IsLike, RaisesInvalidArgumentForAnUnclosedGroupOrReversedRange) {
  EXPECT_EQ(ErrorOf("[abc"), kErrInvalidArgument);
  EXPECT_EQ(ErrorOf("[z-a]"), kErrInvalidArgument);
  EXPECT_EQ(ErrorOf("[a-a]"), 0);
}

TEST(IsLike, StaysQuickWithManyStarsAgainstALongNearMiss) {
  // Plain backtracking would try every way to split the text between the
  // stars; a hang here shows up as the test run's time-out.
  const std::string text(4000, 'a');
  std::string pattern;
  // Forty "*a" pairs and a final b: the 4000-a text has no b, so it must fail, while one added b
  // makes it match.
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "b";
  EXPECT_FALSE(IsLike(text, pattern));
  EXPECT_TRUE(IsLike(text + "b", pattern));
}

}  // namespace
}  // namespace kv
