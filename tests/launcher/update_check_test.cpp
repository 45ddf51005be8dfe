/*
 * Checks UpdateCheck end to end: a real probe over curl against a scripted loopback server, real
 * package files in a temporary folder that the code treats as drive C, and the clock's zone fixed
 * to EST5. IsUpdateAvailable runs only when the AutoUpdate setting reads as one, and then loads
 * the connection window and probes the package URL. The package is stale when the server's size
 * differs from the local one, or, at equal size, when its Last-Modified is newer by the minute.
 * Each decision is written to the run log with its reason, and a stale answer is stored in
 * SharedState's offers under the local package path for the installer. A record of that same
 * answer as earlier installed or refused, an unreadable answer, a missing package or a silent host
 * all end as no update.
 */
#include "launcher/update_check.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "common/run_time_error.h"
#include "dates/time_convert.h"
#include "fakes/fake_component_host.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_run_log.h"
#include "httpfile/internet_file.h"
#include "launcher/offer_record.h"
#include "platform/curl/curl_internet.h"
#include "platform/posix_fs/posix_file_system.h"
#include "platform/posix_time/posix_time_zone.h"
#include "support/dead_hosts.h"
#include "support/http_test_server.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

const std::string kLocalPackage = "c:\\program files\\korvandel\\kv32.upd";

// UTC seconds of a calendar moment (the tests fix the zone to EST5: UTC-5).
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  // tm_year counts from 1900 and tm_mon from 0; timegm reads the fields as UTC, so the EST5 zone
  // set in the fixture does not shift the result.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

// The real probe against a scripted server, real files in a temp drive
// folder, and the machine's clock fixed five hours behind UTC.
class UpdateCheckTest : public ::testing::Test {
 protected:
  UpdateCheckTest()
      : drive_env_("KORVANDEL_DRIVE_C", drive_.Path().string()), tz_env_("TZ", "EST5") {
    // tzset makes the C library reread TZ, which was just set to EST5.
    tzset();
    // The connection window's probe is the real InternetFile, so the check's request goes to the
    // scripted server.
    window_.internet_file = &probe_;
  }
  ~UpdateCheckTest() override { tzset(); }

  // The package route: a HEAD answer with these headers.
  void ServeHeaders(const std::string& headers) {
    // The route key is the URL path with its slash turned into an underscore, so /upd/_shell.upd
    // is upd__shell.upd; the extra CRLF ends the header block.
    server_.Route("upd_kv32.upd", "{\"head\": " + testing::JsonText(headers + "\r\n") + "}");
  }
  void ServePackage(int size, const std::string& last_modified) {
    ServeHeaders("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                 "\r\nLast-Modified: " + last_modified + "\r\n");
  }

  // Writes the local package with `size` bytes, last changed at `utc`.
  void WriteLocal(int size, std::time_t utc) {
    // The lowercase folder names match kLocalPackage, whose drive C part is found under the
    // temporary folder.
    const fs::path folder = drive_.Path() / "program files" / "korvandel";
    fs::create_directories(folder);
    const fs::path file = folder / "kv32.upd";
    std::ofstream(file, std::ios::binary) << std::string(static_cast<std::size_t>(size), 'x');
    const timespec times[2] = {{utc, 0}, {utc, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }

  bool Check() {
    return check_.IsUpdateAvailable(kLocalPackage, server_.HostText() + "/upd/kv32.upd");
  }

  TempFolder drive_;
  ScopedEnvironment drive_env_;
  ScopedEnvironment tz_env_;
  // AutoUpdate is on unless a test changes or erases it.
  std::map<std::string, std::string> settings_{{"AutoUpdate", "1"}};
  AppSettingReader reader_ = [this](const std::string& section, const std::string& key,
                                    const std::string& fallback) {
    EXPECT_EQ(section, "General");
    const auto found = settings_.find(key);
    // A missing or empty setting yields the caller's fallback.
    return found == settings_.end() || found->second.empty() ? fallback : found->second;
  };
  testing::ScriptedHttpServer server_;
  CurlInternet internet_;
  PosixFileSystem files_;
  FakeMessagePump pump_;
  InternetFile probe_{internet_, files_, pump_};
  FakeComponentHost window_;
  PosixTimeZone zone_;
  TimeConvert time_convert_{zone_};
  SharedState state_;
  FakeRunLog log_;
  // Members are built in declaration order, so everything check_ takes is ready before it.
  UpdateCheck check_{reader_, window_, time_convert_, files_, state_, log_};
};

struct SwitchCase {
  const char* name;
  std::optional<std::string> stored;
  bool runs;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class UpdateCheckSwitchTest : public UpdateCheckTest,
                              public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(UpdateCheckSwitchTest, OnlyAOneRunsTheCheck) {
  if (GetParam().stored) {
    settings_["AutoUpdate"] = *GetParam().stored;
  } else {
    settings_.erase("AutoUpdate");
  }
  ServePackage(10, "Sat, 17 Nov 2007 15:21:00 GMT");  // local file missing: stale
  EXPECT_EQ(Check(), GetParam().runs);
  EXPECT_EQ(window_.loaded, GetParam().runs);
  // With the switch off, not a single request reaches the server.
  EXPECT_EQ(server_.Requests().size(), GetParam().runs ? 1u : 0u);
}

// The case names give the rounding: 1.5 becomes 2 and 0.5 becomes 0, so only values that read as
// one turn the check on. Blanks around the number do not matter.
INSTANTIATE_TEST_SUITE_P(
    AutoUpdate, UpdateCheckSwitchTest,
    ::testing::Values(SwitchCase{"Missing", std::nullopt, false}, SwitchCase{"Empty", "", false},
                      SwitchCase{"Zero", "0", false}, SwitchCase{"Two", "2", false},
                      SwitchCase{"One", "1", true}, SwitchCase{"OneWithBlanks", " 1 ", true},
                      SwitchCase{"OneAndAHalfRoundsToTwo", "1.5", false},
                      SwitchCase{"HalfRoundsToZero", "0.5", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(UpdateCheckTest, SwitchThatIsNoNumberStopsWithItsError) {
  for (const auto& [stored, number] :
       {std::pair{"yes", kErrTypeMismatch}, std::pair{"40000", kErrOverflow}}) {
    settings_["AutoUpdate"] = stored;
    try {
      Check();
      ADD_FAILURE() << stored << " raised nothing";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Number(), number) << stored;
    }
  }
  // Both errors are raised before the connection window is loaded.
  EXPECT_FALSE(window_.loaded);
}

struct DecisionCase {
  const char* name;
  std::string headers;            // the server's answer
  std::optional<int> local_size;  // nothing: no local file
  std::time_t local_time;         // UTC seconds
  bool stale;
  std::string logged;  // the decision's line in the run log
};

void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class UpdateCheckDecisionTest : public UpdateCheckTest,
                                public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(UpdateCheckDecisionTest, ComparesSizeAndMinute) {
  const DecisionCase& c = GetParam();
  ServeHeaders(c.headers);
  if (c.local_size) WriteLocal(*c.local_size, c.local_time);
  EXPECT_EQ(Check(), c.stale);
  // The probe and the decision with its reason, for the administrator.
  const std::string address = server_.HostText() + "/upd/kv32.upd";
  // Each check logs the probe with its status, then one decision line, "update offered: " or "no
  // update: ", with the URL and the reason.
  EXPECT_THAT(log_.Text(), ::testing::HasSubstr("probe " + address + ": status ")) << log_.Text();
  EXPECT_THAT(log_.Text(), ::testing::HasSubstr(
                               (c.stale ? "update offered: " : "no update: ") + address + ": " +
                               c.logged))
      << log_.Text();
}

std::string Ok(int size, const std::string& date) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
         "\r\nLast-Modified: " + date + "\r\n";
}

// The server's 15:21 UTC is 10:21 on the EST5 clock.
const std::string k1021 = "Sat, 17 Nov 2007 15:21:50 GMT";

// Minutes decide, not seconds. Local 15:20:59 UTC reads 10:20 against the server's 10:21, so it is
// newer; local 15:21:05 against 15:21:50 is 10:21 on both sides, so it is not. A 404 is "package
// missing" whatever words follow it, and a size of 0 or none is "no size" even when a local copy
// exists.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateCheckDecisionTest,
    ::testing::Values(
        DecisionCase{"ServerHasNoSuchFile",
                     "HTTP/1.1 404 File Not Found\r\nContent-Length: 120\r\n", std::nullopt, 0,
                     false, "package missing"},
        DecisionCase{"NginxSaysNotFound",
                     "HTTP/1.1 404 Not Found\r\nContent-Length: 153\r\nLast-Modified: " + k1021 +
                         "\r\n",
                     std::nullopt, 0, false, "package missing"},
        DecisionCase{"PythonSaysFileNotFoundOverHttp10",
                     "HTTP/1.0 404 File not found\r\nContent-Length: 469\r\n", std::nullopt, 0,
                     false, "package missing"},
        DecisionCase{"ServerStatesNoSize", "HTTP/1.1 200 OK\r\nLast-Modified: " + k1021 + "\r\n",
                     std::nullopt, 0, false, "no size"},
        DecisionCase{"ServerStatesSizeZero", Ok(0, k1021), std::nullopt, 0, false, "no size"},
        DecisionCase{"ServerStatesSizeZeroWithALocalCopy", Ok(0, k1021), 100,
                     Utc(2007, 11, 17, 15, 0, 0), false, "no size"},
        DecisionCase{"LocalFileMissing", Ok(100, k1021), std::nullopt, 0, true,
                     "size differs (local 0, server 100)"},
        DecisionCase{"SameSizeLocalAMinuteOlder", Ok(100, k1021), 100,
                     Utc(2007, 11, 17, 15, 20, 59), true,
                     "newer by the minute (local 2007-11-17 10:20, server 2007-11-17 10:21)"},
        DecisionCase{"SameSizeSameMinute", Ok(100, k1021), 100, Utc(2007, 11, 17, 15, 21, 5),
                     false, "same size, not newer"},
        DecisionCase{"SameSizeLocalNewer", Ok(100, k1021), 100, Utc(2007, 11, 17, 16, 0, 0), false,
                     "same size, not newer"},
        DecisionCase{"OtherSizeLocalNewer", Ok(100, k1021), 99, Utc(2007, 11, 17, 16, 0, 0), true,
                     "size differs (local 99, server 100)"},
        DecisionCase{"NoDateSoOnlySizeDecides", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n", 100,
                     Utc(2001, 1, 1, 0, 0, 0), false, "same size, not newer"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// What a hostile or broken server writes never reaches the start
// sequence's trap: the check ends as no update, and no answer is passed on
// to the installer.
TEST_F(UpdateCheckTest, AnswerThatCannotBeReadIsNoUpdate) {
  const struct {
    const char* name;
    std::string headers;
  } cases[] = {
      {"size just past 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n"},
      {"size past 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n"},
      {"size that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n"},
      {"empty size", "HTTP/1.1 200 OK\r\nContent-Length: \r\n"},
      {"ISO date without a zone", Ok(100, "2007-11-17T15:21:50")},
      {"ISO date whose year is no number", Ok(100, "20x7-11-17T15:21:50Z")},
  };
  for (const auto& c : cases) {
    ServeHeaders(c.headers);
    // Plants an earlier stale answer, so each case also proves that an unreadable answer removes
    // it.
    state_.offers[kLocalPackage] = {1, "an earlier check's answer"};
    bool stale = true;
    // `stale` starts true, so a false result cannot come from its first value.
    EXPECT_NO_THROW(stale = Check()) << c.name;
    EXPECT_FALSE(stale) << c.name;
    EXPECT_EQ(state_.offers.count(kLocalPackage), 0u) << c.name;
    EXPECT_THAT(log_.lines.back(), ::testing::HasSubstr("no update: ")) << c.name;
    EXPECT_THAT(log_.lines.back(), ::testing::HasSubstr("server answer unreadable")) << c.name;
  }
}

TEST_F(UpdateCheckTest, ServersAnswerReachesTheInstallerByPackage) {
  ServePackage(100, k1021);
  EXPECT_TRUE(Check());
  // The offer holds the server's size and its Last-Modified text just as sent.
  EXPECT_EQ(state_.offers[kLocalPackage], (ServerOffer{100, k1021}));
  // The connection window's road compares against the installed client,
  // and the answer is still the package's.
  state_.offers.clear();
  // Asking about kv32.exe still files the offer under the kv32.upd package path.
  EXPECT_TRUE(check_.IsUpdateAvailable("c:\\program files\\korvandel\\kv32.exe",
                                       server_.HostText() + "/upd/kv32.upd"));
  EXPECT_EQ(state_.offers[kLocalPackage], (ServerOffer{100, k1021}));
}

// The file the server offers was installed or refused before: while the
// server's answer is the same, it is not offered again, whatever its date.
TEST_F(UpdateCheckTest, RecordedServerFileIsNotOfferedAgainWhileItIsUnchanged) {
  // A date this far ahead is newer than any local copy, so only a record can keep the file from
  // being offered.
  const std::string k9999 = "Fri, 31 Dec 9999 23:59:59 GMT";
  using Outcome = OfferRecord::Outcome;
  const struct {
    const char* name;
    std::optional<OfferRecord> record;
    std::optional<int> local_size;  // nothing: no local file
    bool stale;
    std::string logged = "update offered: ";
  } cases[] = {
      {"refused, no local copy", OfferRecord{Outcome::kRefused, {100, k9999}}, std::nullopt,
       false, "recorded as refused earlier"},
      {"installed, its date in the future", OfferRecord{Outcome::kInstalled, {100, k9999}}, 100,
       false, "recorded as installed earlier"},
      {"installed, but the local copy is gone", OfferRecord{Outcome::kInstalled, {100, k9999}},
       std::nullopt, true},
      {"refused, now another size", OfferRecord{Outcome::kRefused, {99, k9999}}, std::nullopt,
       true},
      {"refused, now another date", OfferRecord{Outcome::kRefused, {100, k1021}}, std::nullopt,
       true},
      {"no record: a future date is newer", std::nullopt, 100, true},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty drive; the package folder is made even when no local copy is
    // written.
    fs::remove_all(drive_.Path() / "program files");
    if (c.local_size) {
      WriteLocal(*c.local_size, Utc(2007, 11, 17, 16, 0, 0));
    } else {
      fs::create_directories(drive_.Path() / "program files" / "korvandel");
    }
    // A record holds only while the served answer is the same: {99, k9999} and {100, k1021} differ
    // from the served {100, k9999}, and an installed record also needs the local copy to exist.
    if (c.record) WriteOfferRecord(files_, kLocalPackage, *c.record);
    ServePackage(100, k9999);
    EXPECT_EQ(Check(), c.stale) << c.name;
    EXPECT_THAT(log_.lines.back(), ::testing::HasSubstr(c.logged)) << c.name;
  }
  // Another package's record says nothing of this one.
  fs::remove_all(drive_.Path() / "program files");
  fs::create_directories(drive_.Path() / "program files" / "korvandel");
  // A refusal recorded for _shell.upd does not affect the check of kv32.upd.
  WriteOfferRecord(files_, "c:\\program files\\korvandel\\_shell.upd",
                   {Outcome::kRefused, {100, k9999}});
  EXPECT_TRUE(Check());
}

// Off-the-shelf servers on loopback: a package they do not have is never
// offered, whatever words their 404 line uses.
TEST_F(UpdateCheckTest, StockServersMissingPackageIsNoUpdateAndTheirPackageIs) {
  auto check_at = [&](const std::string& host) {
    return check_.IsUpdateAvailable(kLocalPackage, host + "/upd/kv32.upd");
  };
  {
    const fs::path web = drive_.Path() / "web";
    fs::create_directories(web / "upd");
    const int port = testing::FreeLoopbackPort();
    // Stops the spawned server when the scope ends, even when an assertion returns from the test
    // early.
    struct Stop {
      pid_t pid;
      ~Stop() { testing::StopProcess(pid); }
    } python{testing::Spawn({"/usr/bin/python3", "-m", "http.server", std::to_string(port),
                             "--bind", "127.0.0.1", "--directory", web.string()},
                            nullptr)};
    ASSERT_TRUE(testing::WaitForPort(port, std::chrono::seconds(10)));
    const std::string host = "127.0.0.1:" + std::to_string(port);
    EXPECT_FALSE(check_at(host)) << "python's http.server, missing package";
    // StatusCode reads the probe's last answer, showing that the 404 came from the server and not
    // from a failed connection.
    EXPECT_EQ(probe_.StatusCode(), 404);
    std::ofstream(web / "upd/kv32.upd") << "package";
    EXPECT_TRUE(check_at(host)) << "python's http.server, package present";
  }
  // Skipping here, after the first server's checks have run, keeps their results.
  if (!testing::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
  testing::NginxServer nginx;
  EXPECT_FALSE(check_at(nginx.HostText())) << "nginx, missing package";
  EXPECT_EQ(probe_.StatusCode(), 404);
  fs::create_directories(nginx.Root() / "upd");
  std::ofstream(nginx.Root() / "upd/kv32.upd") << "package";
  EXPECT_TRUE(check_at(nginx.HostText())) << "nginx, package present";
}

// A host that never answers is no update, and is given up on long before
// the connection's own limits (15 s to connect, 30 s without data) would
// end the probe.
TEST_F(UpdateCheckTest, HostThatNeverAnswersIsNoUpdateAndIsGivenUpOnSoon) {
  // Connection attempts to this port get no reply; the route below accepts requests but never
  // answers.
  testing::SynDroppingPort dead;
  server_.Route("upd_kv32.upd", "{\"silent\": true}");
  const struct {
    const char* name;
    std::string host;
  } cases[] = {
      {"dead host: SYNs dropped", "127.0.0.1:" + std::to_string(dead.Port())},
      {"accepts and stays silent", server_.HostText()},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(check_.IsUpdateAvailable(kLocalPackage, c.host + "/upd/kv32.upd")) << c.name;
    // Each must end in under 10 s, well inside the connection's own limits.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
  }
}

TEST_F(UpdateCheckTest, HealthyServerOnASlowLinkIsStillHeardForBothPackages) {
  // Each answer comes after 0.9 s, and both have to fit inside the check's shared budget.
  const std::string slow_answer =
      "{\"delay\": 0.9, \"head\": " + testing::JsonText(Ok(100, k1021) + "\r\n") + "}";
  server_.Route("upd_kv32.upd", slow_answer);
  server_.Route("upd__shell.upd", slow_answer);
  EXPECT_TRUE(Check()) << "an answer after 0.9 s counts";
  EXPECT_TRUE(check_.IsUpdateAvailable("c:\\program files\\korvandel\\_shell.upd",
                                       server_.HostText() + "/upd/_shell.upd"))
      << "and so does the second one";
}

// The two probes of a check share one budget: once a silent host has had
// it, the second package is not even asked for.
TEST_F(UpdateCheckTest, SilentHostSpendsTheBudgetOfTheWholeCheck) {
  server_.Route("upd_kv32.upd", "{\"silent\": true}");
  server_.Route("upd__shell.upd", "{\"silent\": true}");
  EXPECT_FALSE(Check());
  EXPECT_FALSE(check_.IsUpdateAvailable("c:\\program files\\korvandel\\_shell.upd",
                                        server_.HostText() + "/upd/_shell.upd"));
  // Only the first package was requested; the second was given up on without asking, because the
  // budget was spent.
  EXPECT_EQ(server_.Requests().size(), 1u);
  // The next check starts with a budget of its own.
  server_.ClearRequests();
  ServePackage(10, k1021);
  EXPECT_TRUE(Check());
}

TEST_F(UpdateCheckTest, AFolderOrWildcardMatchCountsAsPresent) {
  WriteLocal(1, Utc(2007, 1, 1, 0, 0, 0));
  // A folder path counts as present, and so does a wildcard that matches kv32.upd; a file that was
  // never written does not.
  EXPECT_TRUE(check_.LocalFileExists("c:\\program files\\korvandel"));
  EXPECT_TRUE(check_.LocalFileExists("c:\\program files\\korvandel\\*.upd"));
  EXPECT_FALSE(check_.LocalFileExists("c:\\program files\\korvandel\\_shell.upd"));
}

TEST(TimeStamp, WritesFixedWidthFieldsWithoutSeconds) {
  // Each field is zero-padded and seconds are dropped, so text order follows time order: 10:20:59
  // sorts before 10:21:00.
  EXPECT_EQ(TimeStamp({2007, 11, 7, 9, 5, 59}), "2007-11-07 09:05");
  EXPECT_LT(TimeStamp({2007, 11, 17, 10, 20, 59}), TimeStamp({2007, 11, 17, 10, 21, 0}));
}

}  // namespace
}  // namespace kv
