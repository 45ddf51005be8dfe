/*
 * Table-driven checks of the two netrc text parsers. One finds the password for a host and login;
 * the other finds the login and password of a host's own entry. Each case is named after the rule
 * it pins down, and the loops print that name when a case fails.
 */
#include "platform/netrc/netrc_parser.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The first machine entry for the host whose login matches, or that has no login, decides the
// answer even when it has no password. A default entry counts only when no machine entry fits,
// wherever it appears in the text. Host names compare exactly, quoted tokens may hold blanks and
// escaped quotes, and a macdef body up to the next blank line is skipped.
TEST(NetrcParserTest, FindsThePasswordForHostAndUser) {
  const struct {
    const char* name;
    const char* text;
    const char* expected;  // nullptr: no password
  } cases[] = {
      {"one line", "machine upd.example login kv password s3cret", "s3cret"},
      {"spread over lines", "machine upd.example\n  login kv\n  password s3cret\n", "s3cret"},
      {"other host only", "machine other.example login kv password x", nullptr},
      {"same host, other login", "machine upd.example login admin password x", nullptr},
      {"first fitting entry wins",
       "machine upd.example login admin password a\nmachine upd.example login kv password b\n"
       "machine upd.example login kv password c",
       "b"},
      {"entry without login fits any user", "machine upd.example password any", "any"},
      {"default used when no machine fits",
       "machine other.example login kv password x\ndefault login kv password d", "d"},
      {"machine entry before default", "default password d\nmachine upd.example password m", "m"},
      {"quoted password with blanks", "machine upd.example login kv password \"a b\\\"c\"",
       "a b\"c"},
      {"macro body skipped",
       "macdef init\nmachine upd.example password fromMacro\n\nmachine upd.example password real",
       "real"},
      {"entry without password", "machine upd.example login kv", nullptr},
      {"fitting entry without password decides",
       "machine upd.example login kv\nmachine upd.example login kv password later\n"
       "default password d",
       nullptr},
      {"host name matched exactly", "machine UPD.example login kv password x", nullptr},
      {"empty file", "", nullptr},
  };
  for (const auto& c : cases) {
    const auto password = NetrcPassword(c.text, "upd.example", "kv");
    if (c.expected == nullptr) {
      EXPECT_FALSE(password.has_value()) << c.name;
    } else {
      // value_or turns a missing result into a readable mismatch rather than an exception from
      // value().
      EXPECT_EQ(password.value_or("<none>"), c.expected) << c.name;
    }
  }
}

// The web account lookup looks only at the first machine entry for the host. It needs both a login
// and a password there, and it never falls back to a default entry.
TEST(NetrcParserTest, WebAccountIsTheHostsOwnEntryWithLoginAndPassword) {
  const struct {
    const char* name;
    const char* text;
    const char* expected;  // "login:password"; nullptr: none
  } cases[] = {
      {"one entry", "machine upd.example login kv password s3cret", "kv:s3cret"},
      {"first entry of the host decides",
       "machine upd.example login a password 1\nmachine upd.example login b password 2", "a:1"},
      {"entry without login", "machine upd.example password any", nullptr},
      {"entry without password", "machine upd.example login kv", nullptr},
      {"default is never handed to a server that asks", "default login kv password d", nullptr},
      {"other host only", "machine other.example login kv password x", nullptr},
  };
  for (const auto& c : cases) {
    const auto account = NetrcAccount(c.text, "upd.example");
    if (c.expected == nullptr) {
      EXPECT_FALSE(account.has_value()) << c.name;
    } else {
      // A failed ASSERT returns from the whole test, which keeps an empty optional from being
      // dereferenced but skips the remaining cases.
      ASSERT_TRUE(account.has_value()) << c.name;
      EXPECT_EQ(account->first + ":" + account->second, c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace kv
