// The component against real servers on loopback, through the libcurl
// backend: our scripted server for exact answers, nginx as a server
// nobody here wrote.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "fakes/fake_message_pump.h"
#include "httpfile/internet_file.h"
#include "platform/curl/curl_internet.h"
#include "platform/posix_fs/posix_file_system.h"
#include "support/error_number.h"
#include "support/http_test_server.h"

namespace kv {
namespace {

using testing::Pattern;
using testing::ReadWholeFile;

// Records every host callback as a kind and a value in two parallel vectors. An error's
// description goes into its kind with value 0, and on_event lets a test act, such as cancelling,
// from inside the callback.
class EventLog : public InternetFileHost {
 public:
  void DownloadComplete() override { Note("complete", 0); }
  void DownloadProgress(std::int32_t lBytesRead) override { Note("progress", lBytesRead); }
  void DownloadError(const std::string& sErrorDescription) override {
    Note("error " + sErrorDescription, 0);
  }
  void DownloadCancelled(std::int32_t lPosition) override { Note("cancelled", lPosition); }

  std::vector<std::string> kinds;
  std::vector<std::int32_t> values;
  std::function<void(const std::string&, std::int32_t)> on_event;

  // The progress counts in the order they arrived, with the other kinds skipped.
  std::vector<std::int32_t> Progress() const {
    std::vector<std::int32_t> counts;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (kinds[i] == "progress") counts.push_back(values[i]);
    }
    return counts;
  }
  std::string Last() const { return kinds.empty() ? "" : kinds.back(); }

 private:
  // The event is stored before on_event runs, so a hook already sees its own value as
  // values.back() and the previous one at values.size() - 2.
  void Note(const std::string& kind, std::int32_t value) {
    kinds.push_back(kind);
    values.push_back(value);
    if (on_event) on_event(kind, value);
  }
};

// Reads must never hand more than a block; the count grows by each read.
void ExpectProgressSteps(const std::vector<std::int32_t>& counts, std::int32_t from,
                         std::int32_t total) {
  // Needs at least two counts, and the last two must both equal total. Example from 0 to 5000:
  // 2048, 4096, 5000, 5000 passes; 2048, 4096, 5000 fails.
  ASSERT_GE(counts.size(), 2u);
  std::int32_t before = from;
  for (std::int32_t count : counts) {
    EXPECT_GE(count, before);
    EXPECT_LE(count - before, 2048);
    before = count;
  }
  EXPECT_EQ(counts[counts.size() - 2], total);
  EXPECT_EQ(counts.back(), total);
}

class LoopbackTest : public ::testing::Test {
 protected:
  // One scripted server serves the whole suite; it is created here and deleted in
  // TearDownTestSuite. The proxy variables are cleared first so loopback requests go straight to
  // it.
  static void SetUpTestSuite() {
    // The system's proxy settings must not send loopback traffic elsewhere.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    server_ = new testing::ScriptedHttpServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Each test gets its own temporary folder for the local file and starts with the shared server's
  // request record cleared, so Requests shows only this test's requests.
  LoopbackTest() : dir_(testing::MakeTempDir("kv-ifile-loop")) {
    file_.SetHost(&events_);
    file_.SetLocalFile(Local());
    server_->ClearRequests();
  }
  ~LoopbackTest() override { std::filesystem::remove_all(dir_); }

  std::string Local() const { return (dir_ / "local.upd").string(); }
  std::string LocalBytes() const { return ReadWholeFile(Local()); }
  static testing::ScriptedHttpServer& Server() { return *server_; }

  // A route named after the running test, so tests never share one.
  std::string Route(const std::string& json) {
    // Every byte that is not a letter or digit becomes "_". Parameterised names hold "/", so
    // "FollowsTheRawHeaderBlock/Plain200" becomes "FollowsTheRawHeaderBlock_Plain200".
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string clean;
    for (char c : name) clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    server_->Route(clean, json);
    return clean;
  }
  std::string Requests() const {
    std::string all;
    // Request heads are joined by newlines so one substring search covers all of them.
    for (const std::string& head : server_->Requests()) all += head + "\n";
    return all;
  }

  static testing::ScriptedHttpServer* server_;
  std::filesystem::path dir_;
  CurlInternet internet_;
  PosixFileSystem files_;
  FakeMessagePump pump_;
  EventLog events_;
  // Declared after internet_, files_ and pump_, so those are built before the file that holds them
  // and destroyed after it.
  InternetFile file_{internet_, files_, pump_};
};

testing::ScriptedHttpServer* LoopbackTest::server_ = nullptr;

// --- Probe outcomes -------------------------------------------------------

struct ProbeCase {
  const char* name;
  std::string head;
  bool exists;
  std::int32_t size;
  std::string modified;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// Builds a block of exactly block_size bytes by padding an X-Pad value. For "HTTP/1.1 200 OK" the
// start is 44 bytes and the end 4, so 1023 gets 975 pad bytes; block_size must be at least start
// plus end.
std::string Padded(const std::string& status, std::size_t block_size) {
  const std::string start = status + "\r\nContent-Length: 10\r\nX-Pad: ";
  const std::string end = "\r\n\r\n";
  return start + std::string(block_size - start.size() - end.size(), 'p') + end;
}

const char kDate[] = "Wed, 01 Jan 2025 10:20:30 GMT";

// Each row gives the raw head the server sends and the expected existence, size and last-modified
// text. A missing header leaves -1 or "Not Available", and values keep what follows ": " verbatim.
// A block of 1024 bytes or more yields no size, with existence true under 200 and false under 500.
std::vector<ProbeCase> ProbeCases() {
  const std::string date = kDate;
  return {
      {"Plain200", "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nLast-Modified: " + date + "\r\n\r\n",
       true, 1234, date},
      {"MixedCaseNames",
       "HTTP/1.1 200 OK\r\nCONTENT-length: 77\r\nlast-MODIFIED: wed, 01 JAN 2025\r\n\r\n", true, 77,
       "wed, 01 JAN 2025"},
      {"NoBlankAfterColon", "HTTP/1.1 200 OK\r\nContent-Length:77\r\n\r\n", true, -1,
       "Not Available"},
      {"TwoBlanksAfterColon",
       "HTTP/1.1 200 OK\r\nContent-Length:  77\r\nLast-Modified:  " + date + "\r\n\r\n", true, 77,
       " " + date},
      {"EmptyLastModified", "HTTP/1.1 200 OK\r\nLast-Modified: \r\nContent-Length: 1\r\n\r\n", true,
       1, ""},
      {"PrefixedPrivateHeaderFirst",
       "HTTP/1.1 200 OK\r\nX-Orig-Content-Length: 99\r\nContent-Length: 5\r\n\r\n", true, 99,
       "Not Available"},
      {"BareNotFound", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\n", true, 5,
       "Not Available"},
      {"NotFoundOverHttp10", "HTTP/1.0 404 File Not Found\r\nContent-Length: 5\r\n\r\n", true, 5,
       "Not Available"},
      {"FileNotFound", "HTTP/1.1 404 File Not Found\r\nContent-Length: 321\r\n\r\n", false, 321,
       "Not Available"},
      {"ObjectNotFound", "HTTP/1.1 404 Object Not Found\r\nLast-Modified: " + date + "\r\n\r\n",
       false, -1, date},
      {"RedirectIsAnAnswer",
       "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 3\r\n\r\n", true, 3,
       "Not Available"},
      {"ServerError", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 9\r\n\r\n", true, 9,
       "Not Available"},
      {"LfOnlyLines", "HTTP/1.1 200 OK\nContent-Length: 42\n\n", true, 42, "Not Available"},
      {"BlockOf1023Fits", Padded("HTTP/1.1 200 OK", 1023), true, 10, "Not Available"},
      {"BlockOf1024With200", Padded("HTTP/1.1 200 OK", 1024), true, -1, "Not Available"},
      {"BlockOf1500With200", Padded("HTTP/1.1 200 OK", 1500), true, -1, "Not Available"},
      {"BlockOf1500With500", Padded("HTTP/1.1 500 Oops", 1500), false, -1, "Not Available"},
      // What a hostile server may send without making the probe raise.
      {"NegativeLengthIsANumber", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", true, -1,
       "Not Available"},
      {"DuplicatedLengthsTheFirstCounts",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 99999999999\r\n"
       "Content-Length: 12abc\r\n\r\n",
       true, 5, "Not Available"},
      {"LengthOfTwoThousandDigitsOverfillsTheBlock",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::string(2000, '9') + "\r\n\r\n", true, -1,
       "Not Available"},
      {"HeaderLinePast100KiBIsNoAnswer",
       "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(200 * 1024, 'p') +
           "\r\nContent-Length: 99999999999\r\n\r\n",
       false, -1, "Not Available"},
      {"TenThousandHeaderLinesOverfillTheBlock",
       "HTTP/1.1 200 OK\r\n" + [] {
         // Ten thousand lines push the bad Content-Length past the block, so it is never read and
         // nothing is raised.
         std::string lines;
         for (int i = 0; i < 10000; ++i) lines += "X-Line: " + std::to_string(i) + "\r\n";
         return lines;
       }() + "Content-Length: 12abc\r\n\r\n",
       true, -1, "Not Available"},
  };
}

class ProbeOutcome : public LoopbackTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeOutcome, FollowsTheRawHeaderBlock) {
  // The route answers with exactly this head; the address carries no scheme, and the probe accepts
  // it.
  const std::string route = Route("{\"head\": " + testing::JsonText(GetParam().head) + "}");
  file_.SetURL(Server().HostText() + "/" + route);
  file_.RequestInformation();
  EXPECT_EQ(file_.FileExists(), GetParam().exists);
  EXPECT_EQ(file_.FileSize(), GetParam().size);
  EXPECT_EQ(file_.LastModified(), GetParam().modified);
}

INSTANTIATE_TEST_SUITE_P(Table, ProbeOutcome, ::testing::ValuesIn(ProbeCases()),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LoopbackTest, AnUnreachableServerMeansNoFile) {
  // A free loopback port has nobody listening, so the connection fails and the probe reports no
  // file without raising.
  file_.SetURL("http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/x");
  file_.RequestInformation();
  EXPECT_FALSE(file_.FileExists());
  EXPECT_EQ(file_.FileSize(), -1);
  EXPECT_EQ(file_.LastModified(), "Not Available");
}

TEST_F(LoopbackTest, AConnectionDroppedBeforeTheAnswerEndsMeansNoFile) {
  // The server stops in the middle of a header line and closes the connection.
  const std::string route = Route(R"({"head": "HTTP/1.1 200 OK\r\nContent-Le"})");
  file_.SetURL(Server().HostText() + "/" + route);
  file_.RequestInformation();
  EXPECT_FALSE(file_.FileExists());
  EXPECT_EQ(file_.FileSize(), -1);
}

TEST_F(LoopbackTest, AContentLengthThatIsNoNumberRaisesAfterLastModifiedIsWritten) {
  // A good probe first sets size 5 and existence. Each bad length then raises, yet the new
  // Last-Modified is already kept while size and existence stay as the good probe left them.
  const std::string good = Route(R"({"body_size": 5})");
  file_.SetURL(Server().HostText() + "/" + good);
  file_.RequestInformation();
  for (const auto& [length, error] :
       {std::pair{"", kErrTypeMismatch}, std::pair{"12abc", kErrTypeMismatch},
        std::pair{"99999999999", kErrOverflow},
        // The first of two decides, even when a good one follows.
        std::pair{"12abc\r\nContent-Length: 5", kErrTypeMismatch},
        std::pair{"2147483648", kErrOverflow}, std::pair{"-2147483649", kErrOverflow},
        std::pair{"9223372036854775808", kErrOverflow},
        std::pair{"18446744073709551616", kErrOverflow}}) {
    Server().Route(good + "_bad", "{\"head\": " +
                                      testing::JsonText(std::string("HTTP/1.1 200 OK\r\n"
                                                                    "Last-Modified: New\r\n"
                                                                    "Content-Length: ") +
                                                        length + "\r\n\r\n") +
                                      "}");
    file_.SetURL(Server().HostText() + "/" + good + "/bad");
    EXPECT_EQ(ErrorNumberOf([&] { file_.RequestInformation(); }), error) << length;
    EXPECT_EQ(file_.LastModified(), "New");
    EXPECT_EQ(file_.FileSize(), 5);
    EXPECT_TRUE(file_.FileExists());
  }
}

TEST_F(LoopbackTest, ANewProbeTimeLimitHoldsForTheVeryNextProbe) {
  // The first probe leaves its session open without a limit; a server
  // that answers late must not be waited for once a limit is set.
  const std::string quick = Route(R"({"body_size": 5})");
  Server().Route(quick + "_late", R"({"body_size": 5, "delay": 20})");
  file_.SetURL(Server().HostText() + "/" + quick);
  file_.RequestInformation();
  ASSERT_TRUE(file_.FileExists());
  file_.SetProbeTimeLimit(300);
  file_.SetURL(Server().HostText() + "/" + quick + "/late");
  file_.RequestInformation();
  // Giving up on the late answer counts as no file and no size.
  EXPECT_FALSE(file_.FileExists());
  EXPECT_EQ(file_.FileSize(), -1);
}

TEST_F(LoopbackTest, TheProbeIsAFreshHttp10HeadWithTheFixedUserAgentAndNoCredentials) {
  const std::string route = Route(R"({"body_size": 5})");
  // This time the address has a scheme and a query, and a password is set without a user.
  file_.SetURL("http://" + Server().HostText() + "/" + route + "?v=1");
  file_.SetSitePassword("secret");
  file_.RequestInformation();
  const std::vector<std::string> heads = Server().Requests();
  ASSERT_EQ(heads.size(), 1u);
  const std::string& head = heads[0];
  // The request line is a HEAD over HTTP/1.0 with the query kept. No Authorization goes out
  // although a password is set, because this route asks for none.
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "HEAD /" + route + "?v=1 HTTP/1.0");
  EXPECT_NE(head.find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)"),
            std::string::npos);
  EXPECT_NE(head.find("\r\nPragma: no-cache"), std::string::npos);
  EXPECT_NE(head.find("\r\nCache-Control: no-cache"), std::string::npos);
  EXPECT_EQ(head.find("Authorization"), std::string::npos);
  EXPECT_EQ(file_.FileSize(), 5);
}

TEST_F(LoopbackTest, SiteCredentialsAnswerTheServersChallenge) {
  const std::string route = Route(R"({"body_size": 6, "auth": "user:pass"})");
  file_.SetURL(Server().HostText() + "/" + route);
  file_.SetSiteUser("user");
  file_.SetSitePassword("pass");
  file_.RequestInformation();
  EXPECT_EQ(file_.FileSize(), 6);
  // The Basic credentials made from the user and password appear in one of the recorded requests.
  EXPECT_NE(Requests().find("Authorization: Basic dXNlcjpwYXNz"), std::string::npos);
}

// The credentials go out only in answer to a challenge: a server that asks
// for none never sees them, and one that asks sees a first request without.
struct ChallengeCase {
  const char* name;
  const char* route;
  std::vector<bool> carries_credentials;  // per request, in order
};

void PrintTo(const ChallengeCase& c, std::ostream* os) { *os << c.name; }

class SiteCredentials : public LoopbackTest, public ::testing::WithParamInterface<ChallengeCase> {};

// Each request the server saw is marked by whether it carried an Authorization header. With a
// challenge, the first request goes without it and the retry with it.
TEST_P(SiteCredentials, GoOutOnlyAfterTheServerAsks) {
  const std::string route = Route(GetParam().route);
  file_.SetURL(Server().HostText() + "/" + route);
  file_.SetSiteUser("user");
  file_.SetSitePassword("pass");
  file_.RequestInformation();
  EXPECT_EQ(file_.FileSize(), 6);
  std::vector<bool> carried;
  for (const std::string& head : Server().Requests()) {
    carried.push_back(head.find("\r\nAuthorization:") != std::string::npos);
  }
  EXPECT_EQ(carried, GetParam().carries_credentials);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SiteCredentials,
    ::testing::Values(ChallengeCase{"NoChallenge", R"({"body_size": 6})", {false}},
                      ChallengeCase{"Challenge", R"({"body_size": 6, "auth": "user:pass"})",
                                    {false, true}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LoopbackTest, AControlCharacterInTheAddressSendsNothing) {
  const std::string route = Route(R"({"body_size": 5})");
  // A CR LF in the address would add a header line. Instead the probe reports no file, the
  // download raises no event, and the server records no request at all.
  file_.SetURL(Server().HostText() + "/" + route + "\r\nX-Injected: 1");
  file_.RequestInformation();
  EXPECT_FALSE(file_.FileExists());
  file_.SetURL(Server().Url(route) + "\r\nX-Injected: 1");
  file_.StartDownload();
  EXPECT_TRUE(events_.kinds.empty());
  EXPECT_TRUE(Server().Requests().empty());
}

// --- Proxies and the session ----------------------------------------------

TEST_F(LoopbackTest, ANamedProxyCarriesTheRequestForAnyHost) {
  // ConnectType 1 with the server itself as proxy: the .invalid host cannot be reached directly,
  // so size 11 can only come through the proxy.
  Server().Route("via_proxy", R"({"body_size": 11})");
  file_.SetConnectType(1);
  file_.SetProxyServer("127.0.0.1");
  file_.SetProxyPort(static_cast<std::int16_t>(Server().Port()));
  file_.SetURL("http://kv-update.invalid/via/proxy");
  // The named proxy has no bypass list: the environment's one does not count.
  const char* saved = std::getenv("no_proxy");
  // The variable is saved and restored around the probe so it does not leak into later tests; "*"
  // would bypass every proxy for any access that reads it.
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("no_proxy", "*", 1);
  file_.RequestInformation();
  if (before) {
    setenv("no_proxy", before->c_str(), 1);
  } else {
    unsetenv("no_proxy");
  }
  EXPECT_EQ(file_.FileSize(), 11);
  // Through a proxy the request line carries the absolute address, and it must be the first
  // recorded request.
  EXPECT_EQ(Requests().rfind("HEAD http://kv-update.invalid/via/proxy HTTP/1.0", 0), 0u);
}

TEST_F(LoopbackTest, ThePreconfiguredAccessUsesTheProxyVariablesAndDirectIgnoresThem) {
  Server().Route("env_proxy", R"({"body_size": 12})");
  // A port with nobody listening, so only a proxy can answer for this address.
  const std::string dead = "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
  // With no connect type set, the preconfigured access takes http_proxy and reaches the server.
  setenv("http_proxy", ("http://" + Server().HostText()).c_str(), 1);
  file_.SetURL(dead + "/env/proxy");
  file_.RequestInformation();
  EXPECT_EQ(file_.FileSize(), 12);

  InternetFile direct(internet_, files_, pump_);
  // ConnectType 2 goes straight to the dead port and fails, leaving the server with only the one
  // request from above.
  direct.SetConnectType(2);
  direct.SetURL(dead + "/env/proxy");
  direct.RequestInformation();
  unsetenv("http_proxy");
  EXPECT_FALSE(direct.FileExists());
  EXPECT_EQ(Server().Requests().size(), 1u);
}

TEST_F(LoopbackTest, AConnectTypeChangeWaitsForTheNextSession) {
  const std::string route = Route(R"({"body_size": 13})");
  // The session opened here is direct, and the type change below leaves it as it is.
  file_.SetConnectType(2);
  file_.SetURL(Server().HostText() + "/" + route);
  file_.RequestInformation();
  // A proxy that is not there: the open session does not use it.
  file_.SetConnectType(1);
  file_.SetProxyServer("127.0.0.1");
  // The modulo keeps the value inside the int16 range, at most 32767.
  file_.SetProxyPort(static_cast<std::int16_t>(testing::FreeLoopbackPort() % 32768));
  file_.RequestInformation();
  EXPECT_EQ(file_.FileSize(), 13);
  EXPECT_TRUE(file_.FileExists());

  // A download closes the session; the next probe opens one through the
  // proxy, which is not there.
  file_.SetURL(Server().Url(route));
  // The download ends the session, so the next probe opens one with type 1 through the absent
  // proxy and finds no file.
  file_.StartDownload();
  EXPECT_EQ(events_.Last(), "complete");
  file_.SetURL(Server().HostText() + "/" + route);
  file_.RequestInformation();
  EXPECT_FALSE(file_.FileExists());
}

// --- Download -------------------------------------------------------------

TEST_F(LoopbackTest, AFiveThousandByteFileIsCopiedBlockByBlock) {
  const std::string route = Route(R"({"body_size": 5000})");
  file_.SetURL(Server().Url(route));
  // The 9000 old bytes must not survive: the result is exactly the 5000 remote bytes.
  testing::WriteWholeFile(Local(), std::string(9000, 'o'));  // longer than the remote file
  file_.StartDownload();
  EXPECT_EQ(events_.Last(), "complete");
  // Counts rise from 0 in steps of at most 2048 and end with 5000 twice.
  ExpectProgressSteps(events_.Progress(), 0, 5000);
  EXPECT_EQ(LocalBytes(), Pattern(0, 5000));
}

TEST_F(LoopbackTest, TheFirstDownloadOfAnUnprobedInstanceProbesFirstAndTheSecondDoesNot) {
  const std::string route = Route(R"({"body_size": 100})");
  file_.SetURL(Server().Url(route));
  file_.StartDownload();
  file_.StartDownload();
  std::vector<std::string> lines;
  for (const std::string& head : Server().Requests()) lines.push_back(head.substr(0, 4));
  // Three requests: one HEAD before the first GET and none before the second.
  EXPECT_EQ(lines, (std::vector<std::string>{"HEAD", "GET ", "GET "}));
}

TEST_F(LoopbackTest, AnEmptyRemoteFileGivesOneProgressOfZero) {
  const std::string route = Route(R"({"body_size": 0})");
  file_.SetURL(Server().Url(route));
  testing::WriteWholeFile(Local(), "old");
  file_.StartDownload();
  // An empty file still reports one progress of 0 before completing, and the old local bytes are
  // gone.
  EXPECT_EQ(events_.kinds, (std::vector<std::string>{"progress", "complete"}));
  EXPECT_EQ(events_.values[0], 0);
  EXPECT_EQ(LocalBytes(), "");
}

TEST_F(LoopbackTest, AnAddressWithoutSchemeRaisesNoEvent) {
  const std::string route = Route(R"({"body_size": 10})");
  file_.SetURL(Server().HostText() + "/" + route);
  file_.StartDownload();
  EXPECT_TRUE(events_.kinds.empty());
  EXPECT_FALSE(std::filesystem::exists(Local()));
}

TEST_F(LoopbackTest, ALocalFileInAMissingFolderRaisesFromStartAndNotFromResume) {
  const std::string route = Route(R"({"body_size": 10})");
  file_.SetURL(Server().Url(route));
  file_.SetLocalFile((dir_ / "missing" / "local.upd").string());
  // Only the start raises for the missing folder; the resume returns quietly without any event.
  EXPECT_EQ(ErrorNumberOf([&] { file_.StartDownload(); }), kErrPathNotFound);
  file_.ResumeDownload();
  EXPECT_TRUE(events_.kinds.empty());
}

struct CancelCase {
  const char* name;
  bool at_final_event;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelFromProgress : public LoopbackTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelFromProgress, StopsWithTheCountTheLocalFileHolds) {
  const std::string route = Route(R"({"body_size": 5000})");
  file_.SetURL(Server().Url(route));
  int progress_seen = 0;
  // Cancels either on the first progress or on the final read. The final read is recognised as a
  // 5000 that follows another 5000; values.size() - 2 is the previous event because Note stored
  // the current one first.
  events_.on_event = [&](const std::string& kind, std::int32_t count) {
    if (kind != "progress") return;
    ++progress_seen;
    const bool final_read =
        progress_seen > 1 && count == 5000 && events_.values[events_.values.size() - 2] == 5000;
    if (GetParam().at_final_event ? final_read : progress_seen == 1) file_.CancelDownload();
  };
  file_.StartDownload();
  ASSERT_EQ(events_.Last(), "cancelled");
  // The cancelled event carries the last progress count, and the local file holds exactly that
  // many bytes of the pattern, even when the cancel comes at 5000.
  const std::int32_t position = events_.values.back();
  EXPECT_EQ(position, events_.Progress().back());
  EXPECT_EQ(LocalBytes(), Pattern(0, static_cast<std::size_t>(position)));
  if (GetParam().at_final_event) {
    EXPECT_EQ(position, 5000);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CancelFromProgress,
                         ::testing::Values(CancelCase{"FirstEvent", false},
                                           CancelCase{"FinalEvent", true}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LoopbackTest, ACancelledDownloadResumesIntoAnExactCopy) {
  const std::string route = Route(R"({"body_size": 5000})");
  file_.SetURL(Server().Url(route));
  events_.on_event = [&](const std::string& kind, std::int32_t count) {
    // Cancels once 4096 bytes are in, short of the 5000.
    if (kind == "progress" && count >= 4096) file_.CancelDownload();
  };
  file_.StartDownload();
  ASSERT_EQ(events_.Last(), "cancelled");
  const std::int32_t stopped = events_.values.back();
  ASSERT_LT(stopped, 5000);

  // A fresh log also drops on_event, so the resume is not cancelled again.
  events_ = EventLog();
  Server().ClearRequests();
  file_.ResumeDownload();
  EXPECT_EQ(events_.Last(), "complete");
  ExpectProgressSteps(events_.Progress(), stopped, 5000);
  // The resume asks for a Range starting at the stopped count, and its first progress lies above
  // that count.
  EXPECT_GT(events_.Progress().front(), stopped);
  EXPECT_EQ(LocalBytes(), Pattern(0, 5000));
  EXPECT_NE(Requests().find("Range: bytes=" + std::to_string(stopped) + "-"), std::string::npos);

  // A start after a resume begins at the first byte again.
  Server().ClearRequests();
  // StartDownload after a resume sends no Range and rewrites the whole file.
  file_.StartDownload();
  EXPECT_EQ(LocalBytes(), Pattern(0, 5000));
  EXPECT_EQ(Requests().find("Range:"), std::string::npos);
}

struct ResumeFromCase {
  const char* name;
  bool file_exists;
};

void PrintTo(const ResumeFromCase& c, std::ostream* os) { *os << c.name; }

class ResumeWithoutLocalBytes : public LoopbackTest,
                                public ::testing::WithParamInterface<ResumeFromCase> {};

// A missing or empty local file gives a whole copy without a Range header.
TEST_P(ResumeWithoutLocalBytes, CopiesTheWholeFile) {
  const std::string route = Route(R"({"body_size": 3000})");
  file_.SetURL(Server().Url(route));
  if (GetParam().file_exists) testing::WriteWholeFile(Local(), "");
  file_.ResumeDownload();
  EXPECT_EQ(events_.Last(), "complete");
  EXPECT_EQ(LocalBytes(), Pattern(0, 3000));
  EXPECT_EQ(Requests().find("Range:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, ResumeWithoutLocalBytes,
                         ::testing::Values(ResumeFromCase{"MissingFile", false},
                                           ResumeFromCase{"EmptyFile", true}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LoopbackTest, ResumingACompleteCopyFindsNothingLeft) {
  const std::string route = Route(R"({"body_size": 3000})");
  file_.SetURL(Server().Url(route));
  testing::WriteWholeFile(Local(), Pattern(0, 3000));
  // Nothing is left to fetch: there is one progress at 3000 and then completion, with the file
  // unchanged.
  file_.ResumeDownload();
  EXPECT_EQ(events_.kinds, (std::vector<std::string>{"progress", "complete"}));
  EXPECT_EQ(events_.values[0], 3000);
  EXPECT_EQ(LocalBytes(), Pattern(0, 3000));
}

struct RangeCase {
  const char* name;
  std::string json;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class AServerThatDoesNotHonourTheRange : public LoopbackTest,
                                         public ::testing::WithParamInterface<RangeCase> {};

// Each server fails the resume from 4 local bytes in its own way: the whole file in answer to the
// range, a 206 that starts at 0, or a remote file of only 2 bytes. Each gives one error event and
// leaves "abcd" as it was.
TEST_P(AServerThatDoesNotHonourTheRange, FailsThePositionMoveAndLeavesTheLocalFile) {
  const std::string route = Route(GetParam().json);
  file_.SetURL(Server().Url(route));
  testing::WriteWholeFile(Local(), "abcd");
  file_.ResumeDownload();
  EXPECT_EQ(events_.kinds, (std::vector<std::string>{"error Error, while setting position"}));
  EXPECT_EQ(LocalBytes(), "abcd");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AServerThatDoesNotHonourTheRange,
    ::testing::Values(
        RangeCase{"AnswersWithTheWholeFile", R"({"body_size": 3000, "range": false})"},
        RangeCase{
            "StartsElsewhere",
            R"({"head": "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\nContent-Length: 10\r\n\r\n", "body": "0123456789"})"},
        RangeCase{"HasLessThanTheLocalFile", R"({"body_size": 2})"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LoopbackTest, AConnectionDroppedMidBodyKeepsTheBytesForAResume) {
  // The server drops the connection after 7000 of the 20000 bytes.
  const std::string route = Route(R"({"body_size": 20000, "drop_after": 7000})");
  file_.SetURL(Server().Url(route));
  file_.StartDownload();
  EXPECT_EQ(events_.Last(), "error Could not read Url");
  const std::string partial = LocalBytes();
  // Whatever arrived is a prefix of the pattern, and its length is the last reported count.
  EXPECT_EQ(partial, Pattern(0, partial.size()));
  EXPECT_EQ(static_cast<std::int32_t>(partial.size()), events_.Progress().back());

  // The same route now serves the whole body, so the resume completes the file.
  Server().Route(route, R"({"body_size": 20000})");
  events_ = EventLog();
  file_.ResumeDownload();
  EXPECT_EQ(events_.Last(), "complete");
  EXPECT_EQ(LocalBytes(), Pattern(0, 20000));
}

TEST_F(LoopbackTest, ACancelFromAPumpStopsASlowDownloadEarly) {
  // A throttled body of 200000 bytes. The cancel is armed on the first nonzero progress and then
  // fires from the message pump during the transfer, not from a progress event.
  const std::string route = Route(R"({"body_size": 200000, "rate": 100000})");
  file_.SetURL(Server().Url(route));
  events_.on_event = [&](const std::string& kind, std::int32_t count) {
    if (kind == "progress" && count > 0) pump_.on_pump = [&] { file_.CancelDownload(); };
  };
  file_.StartDownload();
  ASSERT_EQ(events_.Last(), "cancelled");
  EXPECT_LT(events_.values.back(), 200000);
  // The local file holds exactly the count in the cancelled event.
  EXPECT_EQ(LocalBytes().size(), static_cast<std::size_t>(events_.values.back()));
}

// --- A server nobody here wrote -------------------------------------------

TEST(NginxLoopback, ProbesDownloadsAndResumesAgainstAnOffTheShelfServer) {
  // Skipped where nginx is missing. http_proxy is cleared here because this test does not use the
  // fixture that clears it.
  if (!testing::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
  unsetenv("http_proxy");
  testing::NginxServer nginx;
  const std::size_t size = 300000;
  testing::WriteWholeFile(nginx.Root() / "kv32.upd", Pattern(0, size));
  const auto dir = testing::MakeTempDir("kv-ifile-nginx");
  const std::string local = (dir / "kv32.upd").string();

  CurlInternet internet;
  PosixFileSystem files;
  FakeMessagePump pump;
  EventLog events;
  InternetFile file(internet, files, pump);
  file.SetHost(&events);
  file.SetURL(nginx.HostText() + "/kv32.upd");
  file.RequestInformation();
  EXPECT_TRUE(file.FileExists());
  EXPECT_EQ(file.FileSize(), static_cast<std::int32_t>(size));
  // nginx sends a real Last-Modified in GMT form.
  EXPECT_NE(file.LastModified(), "Not Available");
  EXPECT_NE(file.LastModified().find(" GMT"), std::string::npos);

  file.SetURL(nginx.Url("missing.upd"));
  file.RequestInformation();
  EXPECT_TRUE(file.FileExists());  // nginx says "404 Not Found"

  file.SetURL(nginx.Url("kv32.upd"));
  file.SetLocalFile(local);
  // Cancels after 100000 bytes; the hook is then cleared and the resume makes a full copy.
  events.on_event = [&](const std::string& kind, std::int32_t count) {
    if (kind == "progress" && count >= 100000) file.CancelDownload();
  };
  file.StartDownload();
  ASSERT_EQ(events.Last(), "cancelled");
  events.on_event = nullptr;
  file.ResumeDownload();
  EXPECT_EQ(events.Last(), "complete");
  EXPECT_EQ(ReadWholeFile(local), Pattern(0, size));
  std::filesystem::remove_all(dir);
}

// A server that decodes the path finds the very file the probe's path names.
TEST(NginxLoopback, TheProbeFindsFilesWhoseNamesNeedEncoding) {
  if (!testing::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
  unsetenv("http_proxy");
  testing::NginxServer nginx;
  std::filesystem::create_directories(nginx.Root() / "upd");
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"kv 32.upd", 1111}, {"kv32#2.upd", 2222}, {"gr\xC3\xBC\xC3\x9Fe 100%.upd", 3333}};
  for (const auto& [name, size] : files) {
    testing::WriteWholeFile(nginx.Root() / "upd" / name, Pattern(0, size));
  }
  CurlInternet internet;
  PosixFileSystem files_system;
  FakeMessagePump pump;
  InternetFile file(internet, files_system, pump);
  for (const auto& [name, size] : files) {
    // The address is the raw name joined to the host text; the test applies no encoding.
    file.SetURL(nginx.HostText() + "/upd/" + name);
    file.RequestInformation();
    EXPECT_EQ(file.FileSize(), static_cast<std::int32_t>(size)) << name;
    EXPECT_NE(file.LastModified(), "Not Available") << name;
  }
}

}  // namespace
}  // namespace kv
