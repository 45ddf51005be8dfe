// The libcurl backend against the scripted server on loopback.

#include "platform/curl/curl_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/curl/curl_internet.h"
#include "support/dead_hosts.h"
#include "support/http_test_server.h"
#include "support/internet_session_contract.h"

namespace kv {
namespace {

using testing::Pattern;
using testing::ReadAll;
using testing::TargetCase;

// One scripted server serves the whole suite. The constructor clears its request log, so request
// counts seen in a test come only from that test.
class CurlSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // libcurl reads these proxy variables from the environment, so they are removed before any
    // session is opened; requests then go straight to the loopback server.
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    // The suite owns the server through this raw static pointer, which TearDownTestSuite deletes
    // and resets.
    server_ = new testing::ScriptedHttpServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  CurlSessionTest() { server_->ClearRequests(); }

  // The CurlInternet object is local to this call; only the returned shared session lives on.
  // Defaults give the library's ordinary timeouts and a head time limit of 0.
  std::shared_ptr<InternetSession> Open(CurlTimeouts timeouts = {}, long head_time_limit_ms = 0) {
    CurlInternet internet(timeouts);
    InternetSessionSettings settings;
    settings.access = InternetAccess::kDirect;
    settings.user_agent = "kv-test";
    settings.head_time_limit_ms = head_time_limit_ms;
    return internet.OpenSession(settings);
  }
  HeadAnswer Head(const std::string& route, InternetSession& session) {
    // The route name becomes the path "/route"; no validator is passed.
    return session.Head(server_->HostText(), "/" + route, std::nullopt);
  }

  static testing::ScriptedHttpServer* server_;
};

testing::ScriptedHttpServer* CurlSessionTest::server_ = nullptr;

TEST_F(CurlSessionTest, HeadReturnsTheFinalHeaderBlockExactlyAsReceived) {
  // Odd header casing, extra blanks and an empty value must come back unchanged, byte for byte.
  const std::string block =
      "HTTP/1.1 200 OK\r\nX-B: 1\r\ncontent-LENGTH:  12 \r\nLast-Modified: \r\n\r\n";
  server_->Route("exact", "{\"head\": " + testing::JsonText(block) + "}");
  auto session = Open();
  const HeadAnswer answer = Head("exact", *session);
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(answer.header_block, block);
  EXPECT_EQ(answer.status_code, 200);

  // With an interim 100 Continue block ahead of the real answer, only the final block is returned.
  server_->Route("interim", R"({"head": "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No\r\n\r\n"})");
  EXPECT_EQ(Head("interim", *session).header_block, "HTTP/1.1 204 No\r\n\r\n");
}

TEST_F(CurlSessionTest, HeadWithoutAWholeAnswerIsNoAnswer) {
  auto session = Open();
  // Headers cut off before the blank line count as no answer.
  server_->Route("cut", R"({"head": "HTTP/1.1 200 OK\r\nContent-Le"})");
  EXPECT_FALSE(Head("cut", *session).answered);

  // FreeLoopbackPort gives a port with no listener, so the connection is refused and reported as
  // kUnreachable.
  const HeadAnswer refused =
      session->Head("127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()), "/x", std::nullopt);
  EXPECT_FALSE(refused.answered);
  EXPECT_EQ(refused.failure, InternetFailure::kUnreachable);

  // User info in the host text is refused as kBadAddress before any connection is made.
  const HeadAnswer bad = session->Head("user@127.0.0.1", "/x", std::nullopt);
  EXPECT_EQ(bad.failure, InternetFailure::kBadAddress);
  // One request in total, the "cut" one: neither the refused port nor the bad address reached the
  // scripted server.
  EXPECT_EQ(server_->Requests().size(), 1u);
}

TEST_F(CurlSessionTest, ASilentServerTimesOutInsteadOfHoldingTheCaller) {
  server_->Route("silent", R"({"silent": true})");
  // Short limits replace the defaults so the silent route times out well inside the five-second
  // bound checked below.
  auto session = Open(CurlTimeouts{1000, 1});
  const auto started = std::chrono::steady_clock::now();
  const HeadAnswer answer = Head("silent", *session);
  EXPECT_FALSE(answer.answered);
  EXPECT_EQ(answer.failure, InternetFailure::kTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // OpenUrl on the same silent route gives no reader at all.
  EXPECT_EQ(session->OpenUrl(server_->Url("silent")), nullptr);
}

TEST_F(CurlSessionTest, AHeadWithATimeLimitEndsWithinItWhateverTheHostDoes) {
  // These are two ways a host can hang a HEAD: SYNs are dropped, or the connection is never
  // accepted. Both must end within the 3000 ms head limit passed to Open.
  testing::SynDroppingPort dead;
  testing::SilentListener never_accepts;
  auto session = Open(CurlTimeouts{}, 3000);
  testing::CheckHeadKeepsToItsTimeLimit(*server_, *session, dead.Port(), never_accepts.Port());
}

TEST_F(CurlSessionTest, OpenUrlNeedsAnHttpSchemeAndAnAnswer) {
  testing::CheckOpenUrlNeedsAnHttpSchemeAndAnAnswer(*server_, *Open(),
                                                    testing::FreeLoopbackPort());
}

TEST_F(CurlSessionTest, AReaderFollowsTenRedirectsButNotElevenAndOutlivesItsSessionHolder) {
  testing::CheckRedirects(*server_, Open());
}

// Tests pass short limits of their own; the program relies on these.
TEST(CurlTimeouts, DefaultsEndASilentConnectionWithinAMinuteOrSo) {
  // Both limits must be positive and at most a minute, so a silent connection under defaults ends
  // in bounded time.
  const CurlTimeouts defaults;
  EXPECT_GT(defaults.connect_ms, 0);
  EXPECT_LE(defaults.connect_ms, 60000);
  EXPECT_GT(defaults.stall_s, 0);
  EXPECT_LE(defaults.stall_s, 60);
}

// The probe asks the server for the object the path names, byte for byte.
class HeadAsks : public CurlSessionTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(HeadAsks, ForThePathAsWritten) { testing::CheckHeadAsks(*server_, *Open(), GetParam()); }

// The expected request lines show a blank and '#' percent-encoded, dot segments and an existing
// %7E left alone, and an empty path sent as "/". A leading '@', CRLF and a DEL byte must send no
// request.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadAsks,
    ::testing::Values(TargetCase{"/upd/kv 32.upd", "HEAD /upd/kv%2032.upd HTTP/1.0"},
                      TargetCase{"/upd/kv32.upd#2", "HEAD /upd/kv32.upd%232 HTTP/1.0"},
                      TargetCase{"/upd/x/../kv32.upd", "HEAD /upd/x/../kv32.upd HTTP/1.0"},
                      TargetCase{"/upd/./kv32.upd", "HEAD /upd/./kv32.upd HTTP/1.0"},
                      TargetCase{"/upd/%7Ekv?v=a b", "HEAD /upd/%7Ekv?v=a%20b HTTP/1.0"},
                      TargetCase{"", "HEAD / HTTP/1.0"},
                      TargetCase{"@127.0.0.2/x", nullptr},
                      TargetCase{"/upd/kv32.upd\r\nX-Injected: 1", nullptr},
                      TargetCase{"/upd/kv32\x7f.upd", nullptr}));

TEST_F(CurlSessionTest, AHostTextThatIsMoreThanAHostSendsNothing) {
  auto session = Open();
  const std::string port = std::to_string(server_->Port());
  // Each host text adds something beyond host:port: user info, a trailing '?' or '#', a backslash,
  // or a blank before the colon.
  for (const std::string& host :
       {"user@127.0.0.1:" + port, "127.0.0.1:" + port + "?", "127.0.0.1:" + port + "#",
        "127.0.0.1\\:" + port, "127.0.0.1 :" + port}) {
    EXPECT_EQ(session->Head(host, "/x", std::nullopt).failure, InternetFailure::kBadAddress)
        << host;
  }
  // All five were refused before contacting the server.
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(CurlSessionTest, ReadsNeverHandMoreThanAsked) {
  testing::CheckReadsNeverHandMoreThanAsked(*server_, *Open());
}

class MoveTo : public CurlSessionTest, public ::testing::WithParamInterface<testing::MoveCase> {};

TEST_P(MoveTo, StartsTheReadAtTheOffsetOnlyWhenTheServerHonoursTheRange) {
  testing::CheckMoveTo(*server_, *Open(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, MoveTo, ::testing::ValuesIn(testing::MoveCases()),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

class MoveToIfSame : public CurlSessionTest,
                     public ::testing::WithParamInterface<testing::IfSameCase> {};

TEST_P(MoveToIfSame, ContinuesOnlyTheFileTheValidatorNames) {
  testing::CheckMoveToIfSame(*server_, *Open(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, MoveToIfSame, ::testing::ValuesIn(testing::IfSameCases()),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(CurlReaderAccount, GoesOutOnlyAfterTheServerAsks) {
  CurlInternet internet;
  testing::CheckReaderOffersTheAccountOnlyWhenAsked<testing::ScriptedHttpServer>(internet);
}

TEST_F(CurlSessionTest, AConnectionDroppedMidBodyFailsTheRead) {
  testing::CheckADroppedConnectionFailsTheRead(*server_, *Open());
}

TEST_F(CurlSessionTest, ABodyThatStopsComingTimesOutInsteadOfHoldingTheReader) {
  // The route sends 20000 of its 50000 body bytes, then stops sending.
  server_->Route("stalled", R"({"body_size": 50000, "stall_after": 20000})");
  auto session = Open(CurlTimeouts{1000, 1});
  auto reader = session->OpenUrl(server_->Url("stalled"));
  ASSERT_NE(reader, nullptr);
  const auto started = std::chrono::steady_clock::now();
  char block[2048];
  std::size_t total = 0;
  std::optional<std::size_t> count;
  while ((count = reader->Read(block, sizeof block)) && *count > 0) total += *count;
  EXPECT_FALSE(count);
  EXPECT_EQ(reader->LastFailure(), InternetFailure::kTimedOut);
  // Every byte sent before the stall reached the reader before the timeout.
  EXPECT_EQ(total, 20000u);
  // The library judges the speed over its last few seconds, so the end
  // comes some seconds after the stall limit; what matters is that it comes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace kv
