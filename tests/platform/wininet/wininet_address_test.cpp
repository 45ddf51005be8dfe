/*
 * Checks the two address parsers against tables of inputs. ProbeTargetOf turns host text and a
 * path into a host, a port (80 when none is given) and a request path, which is "/" when empty and
 * has blanks and '#' percent-escaped. UrlTargetOf parses an http or https address into a secure
 * flag, host, port (80 or 443 by default) and path, dropping the fragment. Each refuses unsafe
 * input with nullopt.
 */
#include "platform/wininet/wininet_address.h"

#include <gtest/gtest.h>

#include "support/quoted_text.h"

namespace kv {
namespace {

// One probe case; an empty expected value means the input must be refused.
struct ProbeCase {
  const char* host;
  const char* path;
  std::optional<ProbeTarget> expected;  // nothing: refused
};

// Names a case in test output by its quoted host and path.
void PrintTo(const ProbeCase& c, std::ostream* os) {
  PrintQuoted(c.host, os, 24);
  *os << " + ";
  PrintQuoted(c.path, os, 24);
}

class ProbeTargetOfHostText : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTargetOfHostText, TakesAPortAndRefusesAnythingButAPlainHost) {
  EXPECT_EQ(ProbeTargetOf(GetParam().host, GetParam().path), GetParam().expected);
}

// The rules themselves are the shared ones (tests/common/http_address_test);
// here: what the connect and request calls get, and that a refusal holds.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbeTargetOfHostText,
    ::testing::Values(
        ProbeCase{"server", "/upd/kv32.upd", ProbeTarget{"server", 80, "/upd/kv32.upd"}},
        ProbeCase{"server", "", ProbeTarget{"server", 80, "/"}},
        ProbeCase{"127.0.0.1:8080", "/a", ProbeTarget{"127.0.0.1", 8080, "/a"}},
        ProbeCase{"[::1]:8080", "/a", ProbeTarget{"::1", 8080, "/a"}},
        ProbeCase{"[::1]", "/a", ProbeTarget{"::1", 80, "/a"}},
        ProbeCase{"server", "/a b#c?d", ProbeTarget{"server", 80, "/a%20b%23c?d"}},
        ProbeCase{"HTTP:", "//server/a", std::nullopt},
        ProbeCase{"user@server", "/a", std::nullopt},
        ProbeCase{"server", "@evil.example/x", std::nullopt},
        ProbeCase{"server", "/a\r\nX-Injected: 1", std::nullopt}));

struct UrlCase {
  const char* url;
  std::optional<UrlTarget> expected;
};

void PrintTo(const UrlCase& c, std::ostream* os) { PrintQuoted(c.url, os, 40); }

class UrlTargetOfAddress : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTargetOfAddress, NeedsAnHttpSchemeAndNoBlanksOrControls) {
  EXPECT_EQ(UrlTargetOf(GetParam().url), GetParam().expected);
}

// The scheme is matched without regard to case. A bare query gets "/" in front ("/?x"). An empty
// host, user info, a blank, or CR LF refuses the whole address.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlTargetOfAddress,
    ::testing::Values(
        UrlCase{"http://server/a", UrlTarget{false, "server", 80, "/a"}},
        UrlCase{"HTTPS://server:8443/a?x=1#top", UrlTarget{true, "server", 8443, "/a?x=1"}},
        UrlCase{"https://server", UrlTarget{true, "server", 443, "/"}},
        UrlCase{"http://server?x", UrlTarget{false, "server", 80, "/?x"}},
        UrlCase{"http://[::1]:81/a", UrlTarget{false, "::1", 81, "/a"}},
        UrlCase{"server/a", std::nullopt}, UrlCase{"ftp://server/a", std::nullopt},
        UrlCase{"file:///etc/passwd", std::nullopt}, UrlCase{"http:///a", std::nullopt},
        UrlCase{"http://user:pw@server/a", std::nullopt},
        UrlCase{"http://server/a b", std::nullopt},
        UrlCase{"http://server/a\r\nRange: bytes=0-", std::nullopt}));

}  // namespace
}  // namespace kv
