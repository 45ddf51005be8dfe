/*
 * Specifies ProbeAddress, which joins a host text and a path into an http address or refuses them,
 * and IsOpenableAddress, which decides whether an address text may be opened. The table accepts a
 * bare host or an IPv4 or bracketed IPv6 literal, with an optional port from 1 to 65535. It
 * refuses a host with user information, a bad port or any character beyond a host. The path must
 * begin with a slash, is percent-encoded where the request line needs it and is never normalised.
 */
#include "common/http_address.h"

#include <gtest/gtest.h>

#include "support/quoted_text.h"

namespace kv {
namespace {

struct AddressCase {
  const char* host;
  const char* path;
  const char* expected;  // nullptr: refused
};

// gtest prints a failing parameter with this, the host and then the path.
void PrintTo(const AddressCase& c, std::ostream* os) {
  PrintQuoted(c.host, os, 24);
  *os << " + ";
  PrintQuoted(c.path, os, 24);
}

class ProbeAddressBuilds : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ProbeAddressBuilds, AnHttpAddressOnlyFromAPlainHostText) {
  const auto address = ProbeAddress(GetParam().host, GetParam().path);
  // A refusal must be an empty optional; where an address was expected, value_or makes an
  // unexpected refusal read "(refused)" in the failure.
  if (GetParam().expected == nullptr) {
    EXPECT_FALSE(address) << GetParam().host << GetParam().path;
  } else {
    EXPECT_EQ(address.value_or("(refused)"), GetParam().expected);
  }
}

// Worked encodings from the table: a blank becomes %20 and # becomes %23; %41 stays as it is, but
// a percent sign without two hex digits after it becomes %25, so "/%41%zz%4" gives
// "/%41%25zz%254"; UTF-8 bytes are encoded one by one; in the query a blank is encoded while ?, /,
// & and = stay.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbeAddressBuilds,
    ::testing::Values(AddressCase{"server", "/upd/kv32.upd", "http://server/upd/kv32.upd"},
                      AddressCase{"server", "", "http://server/"},
                      AddressCase{"127.0.0.1:8080", "/a", "http://127.0.0.1:8080/a"},
                      AddressCase{"[::1]:8080", "/a", "http://[::1]:8080/a"},
                      AddressCase{"[::1]", "/a", "http://[::1]/a"},
                      AddressCase{"server", "/a?b=c", "http://server/a?b=c"},
                      // What SplitUrl leaves of a prefix in capitals: no usable host.
                      AddressCase{"HTTP:", "//server/a", nullptr}, AddressCase{"", "/a", nullptr},
                      AddressCase{"server:", "/a", nullptr}, AddressCase{"server:0", "/a", nullptr},
                      AddressCase{"server:99999", "/a", nullptr},
                      AddressCase{"server:80x", "/a", nullptr},
                      AddressCase{"user@server", "/a", nullptr}, AddressCase{"[::1", "/a", nullptr},
                      // Host texts that would send the request elsewhere or
                      // carry more than a host.
                      AddressCase{"evil@127.0.0.1:80", "/a", nullptr},
                      AddressCase{"server?x", "/a", nullptr},
                      AddressCase{"server#x", "/a", nullptr},
                      AddressCase{"ser\\ver", "/a", nullptr},
                      AddressCase{"server/x", "/a", nullptr},
                      AddressCase{"ser ver", "/a", nullptr},
                      // The path asks for what it names: encoded where the
                      // request line needs it, never rewritten.
                      AddressCase{"server", "/a b", "http://server/a%20b"},
                      AddressCase{"server", "/a#b", "http://server/a%23b"},
                      AddressCase{"server", "/x/../y/./z", "http://server/x/../y/./z"},
                      AddressCase{"server", "/a\\b\"<>^`{|}[]", "http://server/a%5Cb%22%3C%3E%5E%60%7B%7C%7D%5B%5D"},
                      AddressCase{"server", "/%41%zz%4", "http://server/%41%25zz%254"},
                      AddressCase{"server", "/gr\xC3\xBC\xC3\x9F", "http://server/gr%C3%BC%C3%9F"},
                      AddressCase{"server", "/a?b c&d=/e?f", "http://server/a?b%20c&d=/e?f"},
                      AddressCase{"server", "/-._~!$&'()*+,;=:@", "http://server/-._~!$&'()*+,;=:@"},
                      // A path must start the path.
                      AddressCase{"server", "@evil.example/x", nullptr},
                      AddressCase{"server", "x", nullptr}, AddressCase{"server", "?q", nullptr},
                      AddressCase{"server", ":81/x", nullptr},
                      // Control characters could split the request line.
                      AddressCase{"server", "/a\r\nX-Injected: 1", nullptr},
                      AddressCase{"server", "/a\tb", nullptr},
                      AddressCase{"server", "/a\x7f", nullptr},
                      AddressCase{"server", "/a\x01", nullptr},
                      AddressCase{"ser\tver", "/a", nullptr}));

// Only the http and https schemes pass, in any case. A blank or a CR LF anywhere refuses the
// address, as the last case shows with a header line placed after the path.
TEST(IsOpenableAddress, NeedsAnHttpSchemeAndNoBlanksOrControls) {
  EXPECT_TRUE(IsOpenableAddress("http://server/a"));
  EXPECT_TRUE(IsOpenableAddress("HTTPS://server:8443/a"));
  EXPECT_FALSE(IsOpenableAddress("server/a"));
  EXPECT_FALSE(IsOpenableAddress("ftp://server/a"));
  EXPECT_FALSE(IsOpenableAddress("file:///etc/passwd"));
  EXPECT_FALSE(IsOpenableAddress("http://server/a b"));
  EXPECT_FALSE(IsOpenableAddress("http://server/a\r\nRange: bytes=0-"));
}

}  // namespace
}  // namespace kv
