/*
 * Checks that ProbeAddress joins a host text and a path into an http address only when the host is
 * a bare name or address with an optional port and the path holds no blanks or control characters.
 * It also checks that IsOpenableAddress accepts only http or https addresses without blanks or
 * controls.
 */
#include "platform/curl/curl_address.h"

#include <gtest/gtest.h>

#include "support/quoted_text.h"

namespace kv {
namespace {

// One table row. ProbeAddress gets host and path, and expected is the address it must return, or
// nullptr when the pair must be refused.
struct AddressCase {
  const char* host;
  const char* path;
  const char* expected;  // nullptr: refused
};

// gtest finds this overload by argument-dependent lookup and uses it to name a failing row as host
// + path. Each text goes through PrintQuoted, so rows holding \r\n or a tab still print on one
// line.
void PrintTo(const AddressCase& c, std::ostream* os) {
  PrintQuoted(c.host, os, 24);
  *os << " + ";
  PrintQuoted(c.path, os, 24);
}

class ProbeAddressBuilds : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ProbeAddressBuilds, AnHttpAddressOnlyFromAPlainHostText) {
  // The result behaves as an optional: it tests false when refused and otherwise holds the built
  // address.
  const auto address = ProbeAddress(GetParam().host, GetParam().path);
  if (GetParam().expected == nullptr) {
    // Host and path are streamed so a wrongly accepted row names itself in the failure message.
    EXPECT_FALSE(address) << GetParam().host << GetParam().path;
  } else {
    // value_or turns a wrong refusal into the text "(refused)", so the row fails by comparison
    // instead of by reading an empty result.
    EXPECT_EQ(address.value_or("(refused)"), GetParam().expected);
  }
}

// Accepted rows show that an empty path becomes "/", and that ports, bracketed IPv6 and a query
// are kept as given. Refused rows cover an empty host, an empty, zero, over-range or non-numeric
// port, user info, an unclosed bracket, a blank or CRLF in the path and a tab in the host.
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
                      AddressCase{"server", "/a b", nullptr},
                      AddressCase{"server", "/a\r\nX-Injected: 1", nullptr},
                      AddressCase{"ser\tver", "/a", nullptr}));

// The HTTPS row shows the scheme is matched without regard to case. A missing scheme, ftp and file
// are refused, as are a blank and CRLF after the host.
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
