/*
 * Tests a component that probes a web address for a file's existence, size and last-modified text,
 * copies the file to a local path while reporting progress, and saves and loads its settings
 * through a property store. The fixture joins one component to a fake internet, the real file
 * system with a count of files opened for writing, a fake message pump and a host that records
 * what it is told. Each test sets the fake remote's answer or body and then calls the probe,
 * download or resume entry points. It then checks the fake's log of sessions, heads, readers and
 * moves, the host's events and the bytes on disk. Parameter tables cover session choice, length
 * conversion, fallback results and how each download ends.
 */
#include "httpfile/internet_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "fakes/fake_internet_session.h"
#include "fakes/fake_message_pump.h"
#include "httpfile/memory_property_store.h"
#include "platform/posix_fs/posix_file_system.h"
#include "support/error_number.h"
#include "support/http_test_server.h"
#include "support/quoted_text.h"

namespace kv {
namespace {

// Records what the component tells its host, in order.
class RecordingHost : public InternetFileHost {
 public:
  // Keys go to their own list rather than to events, so setter tests can compare the order of
  // reported keys without any download events mixed in.
  void PropertyChanged(const std::string& key) override { changes.push_back(key); }
  void SetHeightTwips(int twips) override { Note("height " + std::to_string(twips)); }
  void SetWidthTwips(int twips) override { Note("width " + std::to_string(twips)); }
  void DownloadComplete() override { Note("complete"); }
  void DownloadProgress(std::int32_t lBytesRead) override {
    Note("progress " + std::to_string(lBytesRead));
  }
  void DownloadError(const std::string& sErrorDescription) override {
    Note("error " + sErrorDescription);
  }
  void DownloadCancelled(std::int32_t lPosition) override {
    Note("cancelled " + std::to_string(lPosition));
  }

  std::vector<std::string> changes;
  std::vector<std::string> events;
  // Called after each noted event, so a test can act at the moment it fires, for example by
  // cancelling, probing again or sampling how many readers and sessions are alive.
  std::function<void(const std::string&)> on_event;

 private:
  // The event is pushed before the hook runs, so a hook that reads events already sees the one
  // being reported.
  void Note(const std::string& event) {
    events.push_back(event);
    if (on_event) on_event(event);
  }
};

// The real file system, counting the files it opens for writing.
class CountingFileSystem : public PosixFileSystem {
 public:
  // The count goes up before the real open is attempted, so an open that then fails still counts.
  std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) override {
    ++opened_for_write;
    return PosixFileSystem::OpenForWrite(path, append);
  }
  int opened_for_write = 0;
};

class InternetFileTest : public ::testing::Test {
 protected:
  // The host is set first so that later setters report to it, and the list of changes is cleared
  // afterwards so each test starts with no recorded keys.
  InternetFileTest() : dir_(testing::MakeTempDir("kv-ifile")) {
    file_.SetHost(&host_);
    file_.SetURL("http://server/upd/kv32.upd");
    file_.SetLocalFile(Local());
    host_.changes.clear();
  }
  // Removes the temporary directory together with any local file a download wrote.
  ~InternetFileTest() override { std::filesystem::remove_all(dir_); }

 public:
  // This is public because the download-end table's arrange functions receive the fixture and need
  // the local path.
  std::string Local() const { return (dir_ / "local.upd").string(); }

 protected:
  std::string LocalBytes() const { return testing::ReadWholeFile(Local()); }
  // Marks the HEAD request as answered with this header block; the status defaults to 200.
  void Answer(const std::string& block, int status = 200) {
    internet_.remote.head = HeadAnswer{true, block, status};
  }

  std::filesystem::path dir_;
  FakeInternet internet_;
  CountingFileSystem files_;
  FakeMessagePump pump_;
  RecordingHost host_;
  // Declared after the fakes and the host, so it is built after them and destroyed before them;
  // its destructor can therefore still close a session on the live fake.
  InternetFile file_{internet_, files_, pump_};
};

// --- Properties -----------------------------------------------------------

TEST_F(InternetFileTest, ANewInstanceHoldsTheInitialValues) {
  InternetFile fresh(internet_, files_, pump_);
  EXPECT_FALSE(fresh.FileExists());
  EXPECT_EQ(fresh.FileSize(), 0);
  EXPECT_EQ(fresh.LastModified(), "");
  // The local file property is a variant, and a fresh instance holds an empty string in it.
  EXPECT_EQ(fresh.LocalFile(), Variant{std::string()});
  EXPECT_EQ(fresh.ConnectType(), 0);
  EXPECT_EQ(fresh.URL(), "");
  EXPECT_EQ(fresh.Port(), 80);
  EXPECT_EQ(fresh.ProxyPort(), 8080);
  for (const std::string& text : {fresh.SiteUser(), fresh.SitePassword(), fresh.ProxyServer(),
                                  fresh.ProxyUser(), fresh.ProxyPassword()}) {
    EXPECT_EQ(text, "");
  }
}

TEST_F(InternetFileTest, EverySetterStoresTheValueAndNamesItsStoreKey) {
  // A non-string variant is accepted and returned unchanged, and the URL setter reports its key as
  // "Url".
  file_.SetLocalFile(Variant{std::int32_t{7}});
  file_.SetConnectType(2);
  file_.SetURL("http://a/b");
  file_.SetPort(81);
  file_.SetSiteUser("u");
  file_.SetSitePassword("p");
  file_.SetProxyPort(3128);
  file_.SetProxyServer("proxy");
  file_.SetProxyUser("pu");
  file_.SetProxyPassword("pp");
  EXPECT_EQ(host_.changes, (std::vector<std::string>{"LocalFile", "ConnectType", "Url", "Port",
                                                     "SiteUser", "SitePassword", "ProxyPort",
                                                     "ProxyServer", "ProxyUser", "ProxyPassword"}));
  EXPECT_EQ(file_.LocalFile(), Variant{std::int32_t{7}});
  EXPECT_EQ(file_.ConnectType(), 2);
  EXPECT_EQ(file_.URL(), "http://a/b");
  EXPECT_EQ(file_.Port(), 81);
  EXPECT_EQ(file_.SiteUser(), "u");
  EXPECT_EQ(file_.SitePassword(), "p");
  EXPECT_EQ(file_.ProxyPort(), 3128);
  EXPECT_EQ(file_.ProxyServer(), "proxy");
  EXPECT_EQ(file_.ProxyUser(), "pu");
  EXPECT_EQ(file_.ProxyPassword(), "pp");
}

TEST_F(InternetFileTest, InitPropertiesRestoresTheInitialValuesWithoutReporting) {
  file_.SetPort(1);
  file_.SetConnectType(2);
  host_.changes.clear();
  // Resets every property to its initial value, as checked below, and sends no PropertyChanged for
  // any of them.
  file_.InitProperties();
  EXPECT_EQ(file_.Port(), 80);
  EXPECT_EQ(file_.ConnectType(), 0);
  EXPECT_EQ(file_.URL(), "");
  EXPECT_TRUE(host_.changes.empty());
}

TEST_F(InternetFileTest, SavingDefaultsLeavesAnEmptyStoreAndAnEmptyStoreLoadsDefaults) {
  InternetFile fresh(internet_, files_, pump_);
  MemoryPropertyStore store;
  fresh.WriteProperties(store);
  EXPECT_TRUE(store.Entries().empty());

  // The fixture had set URL and local file; reading the empty store puts them back to their
  // initial values, so a missing key loads the default.
  file_.ReadProperties(store);
  EXPECT_EQ(file_.URL(), "");
  EXPECT_EQ(file_.LocalFile(), Variant{std::string()});
  EXPECT_EQ(file_.Port(), 80);
  EXPECT_EQ(file_.ProxyPort(), 8080);
}

TEST_F(InternetFileTest, SaveAndLoadKeepTheStoredSettingsButNeitherPasswordNorProxyUser) {
  file_.SetConnectType(1);
  file_.SetPort(81);
  file_.SetSiteUser("user");
  file_.SetSitePassword("secret");
  file_.SetProxyPort(3128);
  file_.SetProxyServer("proxy");
  file_.SetProxyUser("pu");
  MemoryPropertyStore store;
  file_.WriteProperties(store);
  EXPECT_EQ(store.Entries().count("SitePassword"), 0u);
  EXPECT_EQ(store.Entries().count("ProxyUser"), 0u);
  // Seven entries remain: Url, LocalFile, ConnectType, Port, SiteUser, ProxyPort and ProxyServer.
  // ProxyPassword was left at its default and so is not written either.
  EXPECT_EQ(store.Entries().size(), 7u);

  InternetFile loaded(internet_, files_, pump_);
  loaded.ReadProperties(store);
  EXPECT_EQ(loaded.URL(), file_.URL());
  EXPECT_EQ(loaded.LocalFile(), file_.LocalFile());
  EXPECT_EQ(loaded.ConnectType(), 1);
  EXPECT_EQ(loaded.Port(), 81);
  EXPECT_EQ(loaded.SiteUser(), "user");
  EXPECT_EQ(loaded.SitePassword(), "");
  EXPECT_EQ(loaded.ProxyPort(), 3128);
  EXPECT_EQ(loaded.ProxyServer(), "proxy");
  EXPECT_EQ(loaded.ProxyUser(), "");
}

TEST_F(InternetFileTest, LoadingReadsAStoredPasswordAndZeroPorts) {
  MemoryPropertyStore store;
  store.Set("SitePassword", std::string("stored"));
  store.Set("Port", std::int32_t{0});
  store.Set("ProxyPort", std::string("0"));
  // The port is stored as a number and the proxy port as the text "0", and both load as 0. The
  // password is read although writing never stores it.
  file_.ReadProperties(store);
  EXPECT_EQ(file_.SitePassword(), "stored");
  EXPECT_EQ(file_.Port(), 0);
  EXPECT_EQ(file_.ProxyPort(), 0);
}

TEST_F(InternetFileTest, AStoredValueThatDoesNotConvertStopsTheLoadWhereItStands) {
  file_.SetSiteUser("before");
  MemoryPropertyStore store;
  store.Set("Url", std::string("http://new/x"));
  store.Set("Port", std::string("eighty"));
  store.Set("SiteUser", std::string("after"));
  // Url is loaded before Port fails to convert, and SiteUser comes after Port, so it keeps its
  // earlier value.
  EXPECT_EQ(ErrorNumberOf([&] { file_.ReadProperties(store); }), kErrTypeMismatch);
  EXPECT_EQ(file_.URL(), "http://new/x");
  EXPECT_EQ(file_.SiteUser(), "before");

  // 70000 is above 32767, so it overflows a 16-bit port instead of being a type mismatch.
  store.Set("Port", std::int32_t{70000});
  EXPECT_EQ(ErrorNumberOf([&] { file_.ReadProperties(store); }), kErrOverflow);
}

TEST_F(InternetFileTest, ResizeSnapsBackToTheSquareHeightFirst) {
  // The height is reported before the width, and both snap to 570 twips.
  file_.Resize();
  EXPECT_EQ(host_.events, (std::vector<std::string>{"height 570", "width 570"}));
}

// --- Session --------------------------------------------------------------

struct SessionCase {
  std::int32_t connect_type;
  std::string proxy_server;
  std::int16_t proxy_port;
  InternetAccess access;
  // The proxy text the session settings are expected to carry.
  std::string proxy_text;
};

// Gives each table row a readable name in test output; the server is quoted so that an empty one
// shows up.
void PrintTo(const SessionCase& c, std::ostream* os) {
  *os << "type " << c.connect_type << " proxy ";
  PrintQuoted(c.proxy_server, os);
  *os << " port " << c.proxy_port;
}

class OpenSessionChooses : public InternetFileTest,
                           public ::testing::WithParamInterface<SessionCase> {};

TEST_P(OpenSessionChooses, TheAccessTypeAndProxyTextByConnectType) {
  file_.SetConnectType(GetParam().connect_type);
  file_.SetProxyServer(GetParam().proxy_server);
  file_.SetProxyPort(GetParam().proxy_port);
  file_.RequestInformation();
  ASSERT_EQ(internet_.log.settings.size(), 1u);
  const InternetSessionSettings& settings = internet_.log.settings[0];
  EXPECT_EQ(settings.access, GetParam().access);
  EXPECT_EQ(settings.proxy, GetParam().proxy_text);
  EXPECT_EQ(settings.user_agent, "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)");
}

// Type 0 is preconfigured and type 2 direct, both with no proxy text. Type 1 is a named proxy
// written as server:port, even with an empty server (":8080") or a negative port ("p:-2").
INSTANTIATE_TEST_SUITE_P(
    Table, OpenSessionChooses,
    ::testing::Values(SessionCase{0, "proxy", 8080, InternetAccess::kPreconfigured, ""},
                      SessionCase{1, "proxy", 3128, InternetAccess::kNamedProxy, "proxy:3128"},
                      SessionCase{1, "", 8080, InternetAccess::kNamedProxy, ":8080"},
                      SessionCase{1, "p", -2, InternetAccess::kNamedProxy, "p:-2"},
                      SessionCase{2, "proxy", 8080, InternetAccess::kDirect, ""}));

TEST_F(InternetFileTest, AConnectTypeOutsideTheTableOpensNoSessionAndLeavesTheResults) {
  file_.SetConnectType(5);
  // No session and no HEAD request are made, so the results keep their initial values. The
  // download below also does nothing: it raises no event and writes no file.
  file_.RequestInformation();
  EXPECT_TRUE(internet_.log.settings.empty());
  EXPECT_TRUE(internet_.log.heads.empty());
  EXPECT_FALSE(file_.FileExists());
  EXPECT_EQ(file_.FileSize(), 0);
  EXPECT_EQ(file_.LastModified(), "");

  file_.StartDownload();
  EXPECT_TRUE(host_.events.empty());
  EXPECT_FALSE(std::filesystem::exists(Local()));
}

TEST_F(InternetFileTest, AFailedSessionOpenIsRetriedByTheNextCallOnly) {
  internet_.fail_open = true;
  // The failed open is not retried within this call; the following call opens a new session and
  // gets its HEAD through.
  file_.RequestInformation();
  EXPECT_TRUE(internet_.log.heads.empty());
  internet_.fail_open = false;
  file_.RequestInformation();
  EXPECT_EQ(internet_.log.heads.size(), 1u);
}

TEST_F(InternetFileTest, ProbesShareOneSessionSoLaterSettingsWaitForTheNextSession) {
  file_.RequestInformation();
  // The already open session is reused, so this proxy setting is not applied until a new session
  // opens.
  file_.SetConnectType(1);
  file_.RequestInformation();
  EXPECT_EQ(internet_.log.sessions_opened, 1);
  EXPECT_EQ(internet_.log.heads.size(), 2u);
  EXPECT_EQ(internet_.log.settings[0].access, InternetAccess::kPreconfigured);

  // After a download every standalone probe closes its session, so the
  // next one opens a session with the settings of that moment.
  internet_.remote.body = "x";
  file_.StartDownload();
  EXPECT_EQ(internet_.log.sessions_alive, 0);
  file_.RequestInformation();
  EXPECT_EQ(internet_.log.sessions_alive, 0);
  ASSERT_EQ(internet_.log.settings.size(), 2u);
  EXPECT_EQ(internet_.log.settings[1].access, InternetAccess::kNamedProxy);
}

TEST_F(InternetFileTest, ANewProbeTimeLimitReopensTheSessionSoTheNextProbeHasIt) {
  file_.RequestInformation();
  // Each change of the limit opens a new session with the new value. Setting the same value again
  // keeps the session, and a negative value goes back to 0, which gives three sessions in all with
  // one still alive.
  file_.SetProbeTimeLimit(3000);
  file_.RequestInformation();
  file_.SetProbeTimeLimit(3000);  // unchanged: the session stays
  file_.RequestInformation();
  file_.SetProbeTimeLimit(-5);  // below zero: the usual limits again
  file_.RequestInformation();
  EXPECT_EQ(internet_.log.heads.size(), 4u);
  EXPECT_EQ(internet_.log.sessions_alive, 1);
  ASSERT_EQ(internet_.log.settings.size(), 3u);
  EXPECT_EQ(internet_.log.settings[0].head_time_limit_ms, 0);
  EXPECT_EQ(internet_.log.settings[1].head_time_limit_ms, 3000);
  EXPECT_EQ(internet_.log.settings[2].head_time_limit_ms, 0);
}

TEST_F(InternetFileTest, TheComponentClosesItsSessionWhenItGoes) {
  {
    // The session opened by the probe is closed when the instance is destroyed.
    InternetFile scoped(internet_, files_, pump_);
    scoped.RequestInformation();
    EXPECT_EQ(internet_.log.sessions_alive, 1);
  }
  EXPECT_EQ(internet_.log.sessions_alive, 0);
}

// --- Probe ----------------------------------------------------------------

TEST_F(InternetFileTest, CredentialsGoWithTheProbeOnlyWhenSiteUserIsSet) {
  file_.SetSitePassword("secret");
  file_.RequestInformation();
  file_.SetSiteUser("user");
  file_.SetSitePassword("");
  file_.RequestInformation();
  // Each HEAD is logged as host and path, followed by " user:password" when credentials go with
  // it. The first probe has a password but no user, so it sends none; the second sends the user
  // with an empty password.
  EXPECT_EQ(internet_.log.heads,
            (std::vector<std::string>{"server /upd/kv32.upd", "server /upd/kv32.upd user:"}));
}

TEST_F(InternetFileTest, ResultsAreWrittenLastModifiedFirstWithPumpsBetween) {
  Answer("HTTP/1.1 404 File Not Found\r\nContent-Length: 12\r\nLast-Modified: D\r\n\r\n", 404);
  // The probe before this one leaves D, 12 and false, which the pumps below see until each value
  // is replaced.
  file_.RequestInformation();  // sets FileExists false, FileSize 12
  Answer("HTTP/1.1 200 OK\r\nContent-Length: 34\r\nLast-Modified: E\r\n\r\n");
  std::vector<std::string> seen;
  pump_.on_pump = [&] {
    seen.push_back(file_.LastModified() + "," + std::to_string(file_.FileSize()) + "," +
                   (file_.FileExists() ? "T" : "F"));
  };
  file_.RequestInformation();
  // Seven pumps run: four see nothing new, then LastModified changes, then FileSize, then
  // FileExists, with a pump after each write.
  EXPECT_EQ(seen, (std::vector<std::string>{"D,12,F", "D,12,F", "D,12,F", "D,12,F", "E,12,F",
                                            "E,34,F", "E,34,T"}));
}

struct ConversionCase {
  const char* length;
  int error;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { PrintQuoted(c.length, os); }

class AContentLengthThatIsNoNumber : public InternetFileTest,
                                     public ::testing::WithParamInterface<ConversionCase> {};

// LastModified is written before the length is converted, so a length that fails to convert leaves
// the new date next to the old size and existence.
TEST_P(AContentLengthThatIsNoNumber, RaisesAndLeavesOnlyLastModifiedNew) {
  Answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nLast-Modified: Old\r\n\r\n");
  file_.RequestInformation();
  Answer(std::string("HTTP/1.1 404 File Not Found\r\nLast-Modified: New\r\nContent-Length: ") +
             GetParam().length + "\r\n\r\n",
         404);
  EXPECT_EQ(ErrorNumberOf([&] { file_.RequestInformation(); }), GetParam().error);
  EXPECT_EQ(file_.LastModified(), "New");
  EXPECT_EQ(file_.FileSize(), 5);
  EXPECT_TRUE(file_.FileExists());
}

// The empty string, letters, a "&H" prefix and an exponent are all rejected as type mismatches;
// 2147483648 is one above the signed 32-bit maximum, so it overflows.
INSTANTIATE_TEST_SUITE_P(Table, AContentLengthThatIsNoNumber,
                         ::testing::Values(ConversionCase{"", kErrTypeMismatch},
                                           ConversionCase{"abc", kErrTypeMismatch},
                                           ConversionCase{"&H10", kErrTypeMismatch},
                                           ConversionCase{"1e3", kErrTypeMismatch},
                                           ConversionCase{"2147483648", kErrOverflow}));

struct FallbackCase {
  HeadAnswer answer;
  bool exists;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
  if (!c.answer.answered) {
    *os << "no answer";
    return;
  }
  *os << "status " << c.answer.status_code << " with a " << c.answer.header_block.size()
      << "-character block";
}

class WithoutAUsableHeaderBlock : public InternetFileTest,
                                  public ::testing::WithParamInterface<FallbackCase> {};

// When there is no usable header block, the size becomes -1 and the date becomes "Not Available";
// status 200 counts as existing, while 500 or no answer does not.
TEST_P(WithoutAUsableHeaderBlock, OnlyTheStatusCodeDecidesWhetherTheFileExists) {
  internet_.remote.head = GetParam().answer;
  file_.RequestInformation();
  EXPECT_EQ(file_.FileExists(), GetParam().exists);
  EXPECT_EQ(file_.FileSize(), -1);
  EXPECT_EQ(file_.LastModified(), "Not Available");
}

// 1500 characters of padding make the block unusable even though it carries a valid
// Content-Length.
const std::string kLongBlock =
    "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1500, 'p') + "\r\nContent-Length: 5\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(Table, WithoutAUsableHeaderBlock,
                         ::testing::Values(FallbackCase{HeadAnswer{true, kLongBlock, 200}, true},
                                           FallbackCase{HeadAnswer{true, kLongBlock, 500}, false},
                                           FallbackCase{HeadAnswer{false, "", 0,
                                                                   InternetFailure::kUnreachable},
                                                        false}));

// --- Download -------------------------------------------------------------

TEST_F(InternetFileTest, AFiveThousandByteFileArrivesInBlocksWithAFinalEmptyRead) {
  internet_.remote.body = testing::Pattern(0, 5000);
  file_.StartDownload();
  // 5000 bytes arrive in blocks of 2048: 2048, 4096 and 5000. The final empty read reports 5000
  // once more, and then the download completes.
  EXPECT_EQ(host_.events, (std::vector<std::string>{"progress 2048", "progress 4096",
                                                    "progress 5000", "progress 5000", "complete"}));
  EXPECT_EQ(LocalBytes(), internet_.remote.body);
}

TEST_F(InternetFileTest, CountsFollowWhatEachReadReturns) {
  internet_.remote.body = testing::Pattern(0, 2500);
  // Each read returns at most 1000 bytes here, and the counts follow those returns instead of the
  // 2048-byte block size.
  internet_.remote.chunk = 1000;
  file_.StartDownload();
  EXPECT_EQ(host_.events, (std::vector<std::string>{"progress 1000", "progress 2000",
                                                    "progress 2500", "progress 2500", "complete"}));
}

// What each end has closed by the time its event reaches the host.
struct EndCase {
  const char* name;
  std::function<void(InternetFileTest&, FakeRemote&, InternetFile&)> arrange;
  std::function<void(InternetFile&)> run;
  const char* event;       // the event that ends it ("" for none)
  bool closed_at_event;    // address and session closed when it fires
  bool session_after_end;  // the session is still open afterwards
  // Whether the file system was asked to open the local file for writing during the run.
  bool local_file_opened;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

std::vector<EndCase> EndCases() {
  auto start = [](InternetFile& f) { f.StartDownload(); };
  auto resume = [](InternetFile& f) { f.ResumeDownload(); };
  // Complete, read failure and cancel all open the local file; position-not-moved and not-opened
  // do not. Not-opened raises no event and leaves the session open.
  return {
      {"Complete", [](auto&, FakeRemote& r, auto&) { r.body = "abc"; }, start, "complete", true,
       false, true},
      {"ReadFailed",
       [](auto&, FakeRemote& r, auto&) {
         r.body = "abcdef";
         // The read fails at byte 3, which ends the run with a read error after the transfer is
         // closed.
         r.fail_read_at = 3;
       },
       start, "error Could not read Url", true, false, true},
      {"Cancelled",
       [](auto&, FakeRemote& r, InternetFile& f) {
         r.body = "abc";
         // The cancel itself happens in the test body at the first progress event; this only marks
         // the parameter as used.
         static_cast<void>(f);
       },
       start, "cancelled 3", false, false, true},
      {"PositionNotMoved",
       [](InternetFileTest& t, FakeRemote& r, auto&) {
         r.body = "abcdef";
         // The reader ignores the move to byte 2, the length of the local "ab", so resuming
         // reports a position error with the transfer still open.
         r.range_honoured = false;
         testing::WriteWholeFile(t.Local(), "ab");
       },
       resume, "error Error, while setting position", false, false, false},
      {"NotOpened", [](auto&, FakeRemote& r, auto&) { r.openable = false; }, start, "", false, true,
       false},
  };
}

class EachDownloadEnd : public InternetFileTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EachDownloadEnd, ClosesTheTransferBeforeOrAfterItsEventAsDeclared) {
  const EndCase& end = GetParam();
  end.arrange(*this, internet_.remote, file_);
  // Only the Cancelled row's event starts with "cancelled"; for it, the handler cancels at the
  // first progress event.
  const bool cancelling = std::string(end.event).rfind("cancelled", 0) == 0;
  int readers_at_event = -1;
  int sessions_at_event = -1;
  host_.on_event = [&](const std::string& event) {
    if (cancelling && event.rfind("progress", 0) == 0) file_.CancelDownload();
    // Progress events are not sampled, so the counts recorded are those at the ending event.
    if (event.rfind("progress", 0) == 0) return;
    readers_at_event = internet_.log.readers_alive;
    sessions_at_event = internet_.log.sessions_alive;
  };
  const int opened_before = files_.opened_for_write;
  end.run(file_);
  // An empty event text means the run must end with no event at all.
  if (*end.event == '\0') {
    EXPECT_TRUE(host_.events.empty());
  } else {
    ASSERT_FALSE(host_.events.empty());
    EXPECT_EQ(host_.events.back(), end.event);
    EXPECT_EQ(readers_at_event, end.closed_at_event ? 0 : 1);
    EXPECT_EQ(sessions_at_event, end.closed_at_event ? 0 : 1);
  }
  EXPECT_EQ(internet_.log.readers_alive, 0);
  EXPECT_EQ(internet_.log.sessions_alive, end.session_after_end ? 1 : 0);
  EXPECT_EQ(files_.opened_for_write > opened_before, end.local_file_opened);
}

INSTANTIATE_TEST_SUITE_P(Table, EachDownloadEnd, ::testing::ValuesIn(EndCases()),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(InternetFileTest, OnlyTheFirstDownloadOfAnUnprobedInstanceProbesFirst) {
  internet_.remote.body = "abc";
  // The first download probes because nothing has probed before; the second goes straight to
  // opening the address.
  file_.StartDownload();
  file_.StartDownload();
  EXPECT_EQ(internet_.log.heads.size(), 1u);
  EXPECT_EQ(internet_.log.opened_urls.size(), 2u);
}

// A probe counts as made from its first step on, even when it raises or
// has no session to ask through: the next download then goes straight to
// the copy.
struct EarlierProbeCase {
  const char* name;
  std::int32_t probe_connect_type;
  const char* probe_answer;
  int probe_error;
};

void PrintTo(const EarlierProbeCase& c, std::ostream* os) { *os << c.name; }

class AnEarlierProbe : public InternetFileTest,
                       public ::testing::WithParamInterface<EarlierProbeCase> {};

TEST_P(AnEarlierProbe, SparesTheDownloadItsOwnProbe) {
  file_.SetConnectType(GetParam().probe_connect_type);
  Answer(GetParam().probe_answer);
  // Row WithoutASession probes with connect type 9, which has no session. The download after it
  // switches to type 0 and still makes no HEAD.
  EXPECT_EQ(ErrorNumberOf([&] { file_.RequestInformation(); }), GetParam().probe_error);
  const std::size_t heads_before = internet_.log.heads.size();
  file_.SetConnectType(0);
  internet_.remote.body = "abc";
  file_.StartDownload();
  EXPECT_EQ(internet_.log.heads.size(), heads_before);
  EXPECT_EQ(internet_.log.opened_urls.size(), 1u);
  EXPECT_EQ(LocalBytes(), "abc");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnEarlierProbe,
    ::testing::Values(
        EarlierProbeCase{"Answered", 0, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", 0},
        EarlierProbeCase{"RaisingOnItsLength", 0,
                         "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", kErrTypeMismatch},
        EarlierProbeCase{"WithoutASession", 9, "HTTP/1.1 200 OK\r\n\r\n", 0}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(InternetFileTest, AProbeThatRaisesOnItsLengthLeavesItsSessionOpenForTheNext) {
  internet_.remote.body = "x";
  file_.StartDownload();  // from here on a standalone probe closes its session
  ASSERT_EQ(internet_.log.sessions_alive, 0);
  Answer("HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n");
  EXPECT_EQ(ErrorNumberOf([&] { file_.RequestInformation(); }), kErrTypeMismatch);
  // The raising probe leaves its session open, and the next probe reuses it and then closes it, so
  // two sessions were opened in all: the download's and this one.
  EXPECT_EQ(internet_.log.sessions_alive, 1);
  Answer("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n");
  file_.RequestInformation();
  EXPECT_EQ(internet_.log.sessions_opened, 2);  // the download's, then the kept one
  EXPECT_EQ(internet_.log.sessions_alive, 0);
  EXPECT_EQ(file_.FileSize(), 7);
}

TEST_F(InternetFileTest, ACancelRequestedBeforeTheDownloadIsForgotten) {
  internet_.remote.body = "abc";
  // A cancel made before the download starts is cleared, and the download runs to completion.
  file_.CancelDownload();
  file_.StartDownload();
  EXPECT_EQ(host_.events.back(), "complete");
}

TEST_F(InternetFileTest, ACancelArrivingDuringAPumpIsNoticedAfterTheCurrentBlock) {
  internet_.remote.body = testing::Pattern(0, 5000);
  host_.on_event = [&](const std::string& event) {
    // The cancel comes during the pump after the first block has been reported, so the second
    // block is never written and the file keeps 2048 bytes.
    if (event == "progress 2048") pump_.on_pump = [&] { file_.CancelDownload(); };
  };
  file_.StartDownload();
  EXPECT_EQ(host_.events.back(), "cancelled 2048");
  EXPECT_EQ(LocalBytes().size(), 2048u);
}

TEST_F(InternetFileTest, OnlyAWebAddressIsHandedToTheSessionToOpen) {
  internet_.remote.body = "what the other scheme would fetch";
  testing::WriteWholeFile(Local(), "kept");
  file_.RequestInformation();
  // Other schemes, a missing scheme and an address carrying a line break are all refused before
  // the session is asked to open them.
  for (const char* url : {"file:///etc/passwd", "FILE://localhost/etc/passwd",
                          "ftp://server/upd/kv32.upd", "server/upd/kv32.upd",
                          "http://server/upd/kv32.upd\r\nRange: bytes=5-"}) {
    file_.SetURL(url);
    file_.StartDownload();
    file_.ResumeDownload();
    EXPECT_TRUE(internet_.log.opened_urls.empty()) << url;
  }
  // As any address that does not open: no event, the local file untouched,
  // the session kept.
  EXPECT_TRUE(host_.events.empty());
  EXPECT_EQ(files_.opened_for_write, 0);
  EXPECT_EQ(LocalBytes(), "kept");
  // The session opened by the probe above stays alive.
  EXPECT_EQ(internet_.log.sessions_alive, 1);
}

// A remote file of any size: the reader stands wherever it is moved and
// then has `blocks` full blocks of data.
class HugeRemoteInternet : public Internet, public InternetSession {
 public:
  explicit HugeRemoteInternet(int blocks) : blocks_(blocks) {}
  std::shared_ptr<InternetSession> OpenSession(const InternetSessionSettings&) override {
    return std::shared_ptr<InternetSession>(this, [](InternetSession*) {});
  }
  HeadAnswer Head(const std::string&, const std::string&,
                  const std::optional<SiteCredentials>&) override {
    return HeadAnswer{true, "HTTP/1.1 200 OK\r\n\r\n", 200};
  }
  std::unique_ptr<UrlReader> OpenUrl(const std::string&) override {
    return std::make_unique<Reader>(blocks_);
  }

 private:
  class Reader : public UrlReader {
   public:
    explicit Reader(int blocks) : left_(blocks) {}
    // Reports every move as reached, so a resume may start at any offset.
    std::optional<std::int64_t> MoveTo(std::int64_t offset) override { return offset; }
    std::optional<std::size_t> Read(char* data, std::size_t size) override {
      // Returns full blocks filled with 'x' until the given number has been served, then returns 0
      // as the end.
      if (left_ == 0) return 0;
      --left_;
      std::fill(data, data + size, 'x');
      return size;
    }
    InternetFailure LastFailure() const override { return InternetFailure::kNone; }

   private:
    int left_;
  };
  int blocks_;
};

TEST_F(InternetFileTest, TheCountNeverPassesTheSigned32BitRange) {
  // A local file a block and a bit short of 2 GiB (sparse: no real disk
  // use); the second block would carry the count past it.
  const std::int64_t held = 2147483647 - 3000;
  testing::WriteWholeFile(Local(), "");
  std::filesystem::resize_file(Local(), held);
  HugeRemoteInternet huge(3);
  InternetFile file(huge, files_, pump_);
  file.SetHost(&host_);
  file.SetURL("http://server/upd/kv32.upd");
  file.SetLocalFile(Local());
  file.ResumeDownload();  // swallows the overflow
  // Only the first block is reported; the overflow on the second ends the run without a complete
  // event.
  EXPECT_EQ(host_.events, (std::vector<std::string>{"progress " + std::to_string(held + 2048)}));
  // The count still equals what the local file holds.
  EXPECT_EQ(std::filesystem::file_size(Local()), static_cast<std::uintmax_t>(held + 2048));
}

TEST_F(InternetFileTest, ResumeContinuesAfterTheBytesTheLocalFileHolds) {
  internet_.remote.body = testing::Pattern(0, 5000);
  testing::WriteWholeFile(Local(), testing::Pattern(0, 4096));
  file_.ResumeDownload();
  // The reader is moved to 4096, and one read of the remaining 904 bytes gives 5000. The empty
  // read repeats 5000 before completing.
  EXPECT_EQ(internet_.log.moves, (std::vector<std::int64_t>{4096}));
  EXPECT_EQ(host_.events, (std::vector<std::string>{"progress 5000", "progress 5000", "complete"}));
  EXPECT_EQ(LocalBytes(), internet_.remote.body);

  // A fresh download makes no move and writes the whole file again from the start.
  file_.StartDownload();  // from the first byte again
  EXPECT_EQ(internet_.log.moves.size(), 1u);
  EXPECT_EQ(LocalBytes(), internet_.remote.body);
}

TEST_F(InternetFileTest, ResumeStartsAtTheFirstByteWhenTheLengthDoesNotFit) {
  internet_.remote.body = "abc";
  testing::WriteWholeFile(Local(), "");
  // With a local file of 2147483647 bytes, no move is made and the file is replaced by the three
  // remote bytes.
  std::filesystem::resize_file(Local(), 2147483647);  // sparse: no real disk use
  file_.ResumeDownload();
  EXPECT_TRUE(internet_.log.moves.empty());
  EXPECT_EQ(LocalBytes(), "abc");
}

TEST_F(InternetFileTest, StartDownloadPassesRunTimeErrorsAndResumeSwallowsThem) {
  internet_.remote.body = "abc";
  file_.SetLocalFile((dir_ / "missing" / "local.upd").string());
  // The directory does not exist, so StartDownload raises path-not-found, while ResumeDownload
  // returns normally with no event.
  EXPECT_EQ(ErrorNumberOf([&] { file_.StartDownload(); }), kErrPathNotFound);
  EXPECT_EQ(ErrorNumberOf([&] { file_.ResumeDownload(); }), 0);
  EXPECT_TRUE(host_.events.empty());
  // Released by scope all the same.
  EXPECT_EQ(internet_.log.readers_alive, 0);

  file_.SetLocalFile(Local());
  Answer("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n");
  InternetFile unprobed(internet_, files_, pump_);
  unprobed.SetURL("http://server/a");
  unprobed.SetLocalFile(Local());
  // The first download of an unprobed instance probes, and a length that fails to convert in that
  // probe is raised from StartDownload.
  EXPECT_EQ(ErrorNumberOf([&] { unprobed.StartDownload(); }), kErrTypeMismatch);
}

TEST_F(InternetFileTest, AProbeFromAHandlerDoesNotPullTheSessionFromUnderTheDownload) {
  internet_.remote.body = testing::Pattern(0, 5000);
  file_.RequestInformation();
  host_.on_event = [&](const std::string& event) {
    // Probing from within a progress handler does not close the session the download is using, so
    // the whole body still arrives.
    if (event == "progress 2048") file_.RequestInformation();
  };
  file_.StartDownload();
  EXPECT_EQ(host_.events.back(), "complete");
  EXPECT_EQ(LocalBytes(), internet_.remote.body);
}

}  // namespace
}  // namespace kv
