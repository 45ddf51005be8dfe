#include "httpfile/url_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/quoted_text.h"

namespace kv {
namespace {

struct SplitCase {
  const char* address;
  const char* host;
  const char* path;
};

// gtest calls this to print a parameter in failure messages, so each case is shown by its quoted
// address only.
void PrintTo(const SplitCase& c, std::ostream* os) { PrintQuoted(c.address, os); }

class SplitUrlSplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitUrlSplits, AtTheFirstSlashAfterALowerCasePrefix) {
  const HostAndPath split = SplitUrl(GetParam().address);
  EXPECT_EQ(split.host, GetParam().host) << GetParam().address;
  EXPECT_EQ(split.path, GetParam().path) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitUrlSplits,
    ::testing::Values(SplitCase{"http://server/upd/kv32.upd", "server", "/upd/kv32.upd"},
                      SplitCase{"server/upd/kv32.upd", "server", "/upd/kv32.upd"},
                      SplitCase{"http://server", "server", ""}, SplitCase{"server", "server", ""},
                      SplitCase{"", "", ""}, SplitCase{"http://", "", ""},
                      SplitCase{"server:8080/a", "server:8080", "/a"},
                      // Other letter case or scheme: not a prefix.
                      SplitCase{"HTTP://server/a", "HTTP:", "//server/a"},
                      SplitCase{"https://server/a", "https:", "//server/a"},
                      SplitCase{"/a/b", "", "/a/b"}));

// "200\0   " is seven bytes and yields "200". A leading NUL yields an empty string, and only the
// first of several NULs counts.
TEST(TrimAtNull, KeepsTheTextBeforeTheFirstNul) {
  EXPECT_EQ(TrimAtNull(std::string("200\0   ", 7)), "200");
  EXPECT_EQ(TrimAtNull("no nul here"), "no nul here");
  EXPECT_EQ(TrimAtNull(std::string("\0abc", 4)), "");
  EXPECT_EQ(TrimAtNull(std::string("a\0b\0", 4)), "a");
}

}  // namespace
}  // namespace kv
