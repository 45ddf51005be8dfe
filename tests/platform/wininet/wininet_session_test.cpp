// The WinInet backend under Wine against the scripted server and python's
// http.server on loopback.

#include "platform/wininet/wininet_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/wininet/wininet_internet.h"
#include "support/brokered_servers.h"
#include "support/internet_session_contract.h"
#include "support/winsock_dead_hosts.h"

namespace kv {
namespace {

using testing::Pattern;
using testing::ReadAll;
using testing::TargetCase;

// One scripted server serves the whole suite. Each test's constructor clears its request record,
// so Requests() holds only that test's requests.
class WinInetSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testing::ScriptedHttpServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  WinInetSessionTest() { server_->ClearRequests(); }

  // Each call builds its own WinInetInternet with the given time-outs. The returned session is
  // still used after that object is gone.
  static std::shared_ptr<InternetSession> Open(WinInetTimeouts timeouts = {},
                                                long head_time_limit_ms = 0) {
    WinInetInternet internet(timeouts);
    InternetSessionSettings settings;
    settings.access = InternetAccess::kDirect;
    settings.user_agent = "kv-test";
    settings.head_time_limit_ms = head_time_limit_ms;
    return internet.OpenSession(settings);
  }
  // Prefixes "/" to the route and sends no credentials.
  static HeadAnswer Head(const std::string& route, InternetSession& session) {
    return session.Head(server_->HostText(), "/" + route, std::nullopt);
  }

  static testing::ScriptedHttpServer* server_;
};

testing::ScriptedHttpServer* WinInetSessionTest::server_ = nullptr;

TEST_F(WinInetSessionTest, HeadIsAFreshHttp10RequestOnTheGivenPort) {
  server_->Route("probe", R"({"body_size": 1234})");
  auto session = Open();
  const HeadAnswer answer = Head("probe", *session);
  ASSERT_TRUE(answer.answered);
  EXPECT_EQ(answer.status_code, 200);
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind from position 0 tests only for a prefix, so this checks the request line itself.
  EXPECT_EQ(requests[0].rfind("HEAD /probe HTTP/1.0\r\n", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("User-Agent: kv-test"), std::string::npos) << requests[0];
  // Asked of the server itself, never of a cache on the way.
  EXPECT_NE(requests[0].find("no-cache"), std::string::npos) << requests[0];
}

// The header block comes back byte for byte, including its closing empty line. The status code is
// taken from it even for 404.
TEST_F(WinInetSessionTest, HeadReturnsTheHeaderBlockWithCrLfLinesAndItsEmptyLine) {
  const std::string block =
      "HTTP/1.1 404 File Not Found\r\nContent-Length: 1234\r\n"
      "Last-Modified: Wed, 01 Jan 2025 10:20:30 GMT\r\n\r\n";
  server_->Route("exact", "{\"head\": " + testing::JsonText(block) + "}");
  auto session = Open();
  const HeadAnswer answer = Head("exact", *session);
  ASSERT_TRUE(answer.answered);
  EXPECT_EQ(answer.header_block, block);
  EXPECT_EQ(answer.status_code, 404);

  // Letter case stays as the server wrote it, and an empty value stays
  // empty. (Wine trims blanks around a value, so
  // a value written with two blanks is not checked here.)
  const std::string odd =
      "HTTP/1.1 200 OK\r\nX-B: 1\r\ncontent-LENGTH: 12\r\nLast-Modified: \r\n\r\n";
  server_->Route("odd", "{\"head\": " + testing::JsonText(odd) + "}");
  EXPECT_EQ(Head("odd", *session).header_block, odd);
}

// A 1500-byte header line is still returned whole.
TEST_F(WinInetSessionTest, HeadGivesALongBlockWholeForTheCallerToJudge) {
  const std::string filler(1500, 'x');
  server_->Route("long", "{\"head\": \"HTTP/1.1 200 OK\\r\\nX-Filler: " + filler +
                             "\\r\\nContent-Length: 5\\r\\n\\r\\n\"}");
  auto session = Open();
  const HeadAnswer answer = Head("long", *session);
  ASSERT_TRUE(answer.answered);
  EXPECT_GT(answer.header_block.size(), 1500u);
  EXPECT_EQ(answer.status_code, 200);
}

// The 302 is the answer itself: only one request reaches the server, and the Location is not
// fetched.
TEST_F(WinInetSessionTest, HeadDoesNotFollowARedirect) {
  server_->Route("moved",
                 R"({"head": "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"})");
  auto session = Open();
  const HeadAnswer answer = Head("moved", *session);
  ASSERT_TRUE(answer.answered);
  EXPECT_EQ(answer.status_code, 302);
  EXPECT_EQ(server_->Requests().size(), 1u);
}

// Credentials go out only in answer to a challenge: a server that asks for
// none never sees them, and one that asks sees a first request without.
struct ChallengeCase {
  const char* name;
  const char* route;
  std::optional<SiteCredentials> credentials;
  int status;
  // Holds one entry per request the server saw, true where that request carried an Authorization
  // header.
  std::vector<bool> carries_credentials;  // per request, in order
};

void PrintTo(const ChallengeCase& c, std::ostream* os) { *os << c.name; }

class Credentials : public WinInetSessionTest,
                    public ::testing::WithParamInterface<ChallengeCase> {};

// The route is registered under the case name. Searching for "\r\nAuthorization:" finds the header
// only at the start of a header line.
TEST_P(Credentials, GoOutOnlyAfterTheServerAsks) {
  server_->Route(GetParam().name, GetParam().route);
  auto session = Open();
  const HeadAnswer answer =
      session->Head(server_->HostText(), std::string("/") + GetParam().name,
                    GetParam().credentials);
  EXPECT_EQ(answer.status_code, GetParam().status);
  std::vector<bool> carried;
  for (const std::string& head : server_->Requests()) {
    carried.push_back(head.find("\r\nAuthorization:") != std::string::npos);
  }
  EXPECT_EQ(carried, GetParam().carries_credentials);
}

// Without a challenge, the single request has no credentials. With one, the first request goes
// without and the retry carries them.
INSTANTIATE_TEST_SUITE_P(
    Table, Credentials,
    ::testing::Values(
        ChallengeCase{"no_challenge", R"({"body_size": 6})", SiteCredentials{"fleet", "s3cret"},
                      200, {false}},
        ChallengeCase{"challenge", R"({"body_size": 6, "auth": "fleet:s3cret"})",
                      SiteCredentials{"fleet", "s3cret"}, 200, {false, true}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// WinInet keeps credentials a server accepted for the rest of the process
// and offers them to that server unasked, so this case has a server that
// no earlier test authenticated with.
TEST(WinInetCredentials, AChallengeWithoutCredentialsIsTheAnswer) {
  testing::ScriptedHttpServer server;
  server.Route("guarded", R"({"body_size": 6, "auth": "fleet:s3cret"})");
  // The braces set the settings in order: access, proxy, user agent.
  auto session = WinInetInternet().OpenSession({InternetAccess::kDirect, "", "kv-test"});
  // A 401 comes back as the answer, not as a failure.
  EXPECT_EQ(session->Head(server.HostText(), "/guarded", std::nullopt).status_code, 401);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].find("\r\nAuthorization:"), std::string::npos);
}

// The probe asks the server for the object the path names, byte for byte,
// except that WinInet resolves "." and ".." segments itself.
class HeadAsks : public WinInetSessionTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(HeadAsks, ForThePathAsWritten) { testing::CheckHeadAsks(*server_, *Open(), GetParam()); }

// Blanks become %20 and '#' becomes %23. Dot segments are resolved, and an existing %7E is kept.
// An empty path asks for "/". A leading '@', CR LF, or a DEL byte gets no request at all.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadAsks,
    ::testing::Values(TargetCase{"/upd/kv 32.upd", "HEAD /upd/kv%2032.upd HTTP/1.0"},
                      TargetCase{"/upd/kv32.upd#2", "HEAD /upd/kv32.upd%232 HTTP/1.0"},
                      TargetCase{"/upd/x/../kv32.upd", "HEAD /upd/kv32.upd HTTP/1.0"},
                      TargetCase{"/upd/./kv32.upd", "HEAD /upd/kv32.upd HTTP/1.0"},
                      TargetCase{"/upd/%7Ekv?v=a b", "HEAD /upd/%7Ekv?v=a%20b HTTP/1.0"},
                      TargetCase{"", "HEAD / HTTP/1.0"},
                      TargetCase{"@127.0.0.2/x", nullptr},
                      TargetCase{"/upd/kv32.upd\r\nX-Injected: 1", nullptr},
                      TargetCase{"/upd/kv32\x7f.upd", nullptr}));

TEST_F(WinInetSessionTest, HeadWithoutAnAnswerOrWithAnUnsafeHostIsNoAnswer) {
  auto session = Open();
  // Nothing listens on a free loopback port, so the failure is kUnreachable.
  const HeadAnswer refused = session->Head(
      "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()), "/x", std::nullopt);
  EXPECT_FALSE(refused.answered);
  EXPECT_EQ(refused.failure, InternetFailure::kUnreachable);

  // User info, port 0 and CR LF are each refused before any connection, which is why the server
  // sees no requests at all.
  for (const char* host : {"user@127.0.0.1", "127.0.0.1:0", "127.0.0.1\r\nX: 1"}) {
    const HeadAnswer bad = session->Head(host, "/x", std::nullopt);
    EXPECT_FALSE(bad.answered) << host;
    EXPECT_EQ(bad.failure, InternetFailure::kBadAddress) << host;
  }
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(WinInetSessionTest, ANamedProxyCarriesProbesAndReadsForAnyHost) {
  server_->Route("via_proxy", R"({"body_size": 11})");
  WinInetInternet internet;
  // The scripted server itself acts as the proxy. The .invalid host is never resolved locally; it
  // is only named in the requests sent through the proxy.
  auto session = internet.OpenSession(
      {InternetAccess::kNamedProxy, server_->HostText(), "kv-test"});
  ASSERT_NE(session, nullptr);
  const HeadAnswer answer = session->Head("kv-update.invalid", "/via/proxy", std::nullopt);
  EXPECT_EQ(answer.status_code, 200);
  auto reader = session->OpenUrl("http://kv-update.invalid/via/proxy");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(*reader), Pattern(0, 11));
  // WinInet writes the standard port into the proxy's address form.
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("HEAD http://kv-update.invalid:80/via/proxy HTTP/1.0", 0), 0u)
      << requests[0];
  // The probe goes out as HTTP/1.0 and the read as HTTP/1.1.
  EXPECT_EQ(requests[1].rfind("GET http://kv-update.invalid:80/via/proxy HTTP/1.1", 0), 0u)
      << requests[1];
}

TEST_F(WinInetSessionTest, ASilentServerTimesOutInsteadOfHoldingTheCaller) {
  server_->Route("silent", R"({"silent": true})");
  // Both time-outs are set to 1000, so the silent route fails quickly instead of holding the
  // caller.
  auto session = Open(WinInetTimeouts{1000, 1000});
  const auto started = std::chrono::steady_clock::now();
  const HeadAnswer answer = Head("silent", *session);
  EXPECT_FALSE(answer.answered);
  // Wine ends the wait for the answer as an aborted connection, Windows as
  // a time-out; either way the caller gets control back.
  EXPECT_TRUE(answer.failure == InternetFailure::kTimedOut ||
              answer.failure == InternetFailure::kDropped)
      << static_cast<int>(answer.failure);
  // Opening a reader on the silent route gives nothing either.
  EXPECT_EQ(session->OpenUrl(server_->Url("silent")), nullptr);
  // Generous: a slow machine must not fail this, a missing limit must.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
}

// Wine ignores WinInet's connect time-out, so the limit must hold by
// other means there.
TEST_F(WinInetSessionTest, AHeadWithATimeLimitEndsWithinItWhateverTheHostDoes) {
  testing::SynDroppingPort dead;
  testing::SilentListener never_accepts;
  auto session = Open(WinInetTimeouts{}, 3000);
  // Neither port answers a connection normally. The shared check expects the head to end within
  // the 3000 limit in both cases.
  testing::CheckHeadKeepsToItsTimeLimit(*server_, *session, dead.Port(), never_accepts.Port());
}

TEST_F(WinInetSessionTest, OpenUrlNeedsAnHttpSchemeAndAnAnswer) {
  testing::CheckOpenUrlNeedsAnHttpSchemeAndAnAnswer(*server_, *Open(),
                                                    testing::FreeLoopbackPort());
}

TEST_F(WinInetSessionTest, AReaderFollowsTenRedirectsButNotElevenAndOutlivesItsSessionHolder) {
  // The session pointer is handed over, not a reference, so the check can drop it while a reader
  // lives on.
  testing::CheckRedirects(*server_, Open());
}

TEST_F(WinInetSessionTest, ReadsNeverHandMoreThanAsked) {
  testing::CheckReadsNeverHandMoreThanAsked(*server_, *Open());
}

class MoveTo : public WinInetSessionTest,
               public ::testing::WithParamInterface<testing::MoveCase> {};

TEST_P(MoveTo, StartsTheReadAtTheOffsetOnlyWhenTheServerHonoursTheRange) {
  testing::CheckMoveTo(*server_, *Open(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, MoveTo, ::testing::ValuesIn(testing::MoveCases()),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

class MoveToIfSame : public WinInetSessionTest,
                     public ::testing::WithParamInterface<testing::IfSameCase> {};

TEST_P(MoveToIfSame, ContinuesOnlyTheFileTheValidatorNames) {
  testing::CheckMoveToIfSame(*server_, *Open(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, MoveToIfSame, ::testing::ValuesIn(testing::IfSameCases()),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(WinInetReaderAccount, GoesOutOnlyAfterTheServerAsks) {
  WinInetInternet internet;
  testing::CheckReaderOffersTheAccountOnlyWhenAsked<testing::ScriptedHttpServer>(internet);
}

TEST_F(WinInetSessionTest, AConnectionDroppedMidBodyFailsTheRead) {
  testing::CheckADroppedConnectionFailsTheRead(*server_, *Open());
}

// The server sends 20000 of its 50000 bytes and then stops.
TEST_F(WinInetSessionTest, ABodyThatStopsComingTimesOutInsteadOfHoldingTheReader) {
  server_->Route("stalled", R"({"body_size": 50000, "stall_after": 20000})");
  auto session = Open(WinInetTimeouts{1000, 1000});
  auto reader = session->OpenUrl(server_->Url("stalled"));
  ASSERT_NE(reader, nullptr);
  const auto started = std::chrono::steady_clock::now();
  char block[2048];
  std::size_t total = 0;
  std::optional<std::size_t> count;
  while ((count = reader->Read(block, sizeof block)) && *count > 0) total += *count;
  EXPECT_FALSE(count);
  EXPECT_EQ(reader->LastFailure(), InternetFailure::kTimedOut);
  // A read waits to fill its whole block, so the stretch before the stall
  // that does not fill one is lost with the failed read; what was handed
  // out is exact.
  EXPECT_LE(total, 20000u);
  // With 2048-byte blocks, 9 full blocks give 18432. The tenth block would need 20480 > 20000, so
  // the last 1568 bytes are lost, and 18432 is still above 20000 - 2048 = 17952.
  EXPECT_GT(total, 20000u - 2048u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
}

TEST(WinInetFileServer, AFileServedFromDiskIsProbedAndReadWhole) {
  testing::SharedTempFolder root("http-files");
  // 300000 bytes, large enough that reading takes many 2048-byte blocks.
  const std::string content = Pattern(0, 300000);
  testing::WriteWholeFile(root.Windows() / "kv32.upd", content);
  testing::BrokeredServer server("http-files " + root.Unix());
  WinInetInternet internet;
  InternetSessionSettings settings;
  settings.access = InternetAccess::kDirect;
  auto session = internet.OpenSession(settings);
  ASSERT_NE(session, nullptr);

  const HeadAnswer head = session->Head(server.HostText(), "/kv32.upd", std::nullopt);
  ASSERT_TRUE(head.answered);
  // The length is checked in the exact form the file server writes, ending in CR LF.
  EXPECT_NE(head.header_block.find("Content-Length: 300000\r\n"), std::string::npos)
      << head.header_block;

  auto whole = session->OpenUrl(server.Url("kv32.upd"));
  ASSERT_NE(whole, nullptr);
  std::string bytes;
  char block[2048];
  // value() throws if a read fails, so a failed read fails the test instead of ending the loop
  // quietly.
  for (std::size_t count; (count = whole->Read(block, sizeof block).value()) > 0;) {
    bytes.append(block, count);
  }
  EXPECT_EQ(bytes, content);
}

}  // namespace
}  // namespace kv
