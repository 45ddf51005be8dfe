/*
 * Checks MatchesWildcard against a table of pattern and name pairs, each with a case flag and the
 * expected answer. It also has one case that depends on matching cost, and one check of which
 * characters HasWildcards counts. The table runs through a single parameterised test. PrintTo
 * gives gtest a readable label for each row, so a failing row names its pattern and name.
 */
#include "platform/posix_fs/wildcard_match.h"

#include <gtest/gtest.h>

#include "support/quoted_text.h"

namespace kv {
namespace {

// One table row: `matches` is the expected result of MatchesWildcard(pattern, name, ignore_case).
struct MatchCase {
  const char* pattern;
  const char* name;
  bool ignore_case;
  bool matches;
};

// gtest calls this to label a parameter; both strings go through PrintQuoted with the same limit,
// and the case note is added only when the flag is set.
void PrintTo(const MatchCase& c, std::ostream* os) {
  PrintQuoted(c.pattern, os, 20);
  *os << " vs ";
  PrintQuoted(c.name, os, 20);
  if (c.ignore_case) *os << " ignoring case";
}

class MatchesWildcardIs : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchesWildcardIs, AsAFileSearchMatches) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(MatchesWildcard(c.pattern, c.name, c.ignore_case), c.matches)
      << c.pattern << " vs " << c.name;
}

// The rows show that "*.*" matches "noext" and "kv32.*" matches "kv32", so a trailing ".*" also
// fits a name without a dot, and that "[ab]" is matched as literal characters, not as a set.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchesWildcardIs,
    ::testing::Values(
        MatchCase{"*", "anything", false, true}, MatchCase{"*", "", false, true},
        MatchCase{"*.upd", "kv32.upd", false, true}, MatchCase{"*.upd", "kv32.UPD", false, false},
        MatchCase{"*.upd", "kv32.UPD", true, true},
        MatchCase{"*.upd", "kv32.upd.bak", false, false},
        MatchCase{"kv??.upd", "kv32.upd", false, true},
        MatchCase{"kv?.upd", "kv32.upd", false, false},
        MatchCase{"*shell*", "_shell.upd", false, true}, MatchCase{"a*b*c", "axxbyyc", false, true},
        MatchCase{"a*b*c", "axxbyy", false, false}, MatchCase{"*.*", "noext", false, true},
        MatchCase{"kv32.*", "kv32", false, true}, MatchCase{"kv32.*", "kv32x", false, false},
        MatchCase{"[ab]*", "[ab]x", false, true}, MatchCase{"[ab]*", "ax", false, false},
        // A name may hold a "*" itself; the pattern's "*" still spans runs.
        MatchCase{"*a", "*ba", false, true}, MatchCase{"x*y", "x*zy", false, true},
        MatchCase{"*", "*", false, true}));

// Eleven stars over 5000 'a's, ending in a 'b' that never occurs: a matcher that retried every
// span of every star would take far too long here.
TEST(MatchesWildcard, StaysFastOnManyStars) {
  const std::string name(5000, 'a');
  EXPECT_FALSE(MatchesWildcard("*a*a*a*a*a*a*a*a*a*a*b", name, true));
}

// Only '*' and '?' count; brackets are ordinary characters, as the "[ab]*" rows above also show.
TEST(HasWildcards, SeesStarsAndQuestionMarksOnly) {
  EXPECT_TRUE(HasWildcards("*.upd"));
  EXPECT_TRUE(HasWildcards("kv?"));
  EXPECT_FALSE(HasWildcards("[kv32].upd"));
}

}  // namespace
}  // namespace kv
