// The dial-up service's dialer, driven through a scripted service: its
// answers become the window's notifications, results and errors.
#include "platform/win32_ras/ras_dialer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/error_number.h"
#include "support/win32_test_support.h"
#include "platform/win32_ras/scripted_ras_functions.h"

namespace kv {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Report = ScriptedRasFunctions::Report;
using win32test::WaitUntil;

// Records the notifications as text, and the thread each arrived on.
class RecordedEvents : public DialerEvents {
 public:
  // seen and threads grow together: threads[i] is the thread that delivered seen[i].
  std::vector<std::string> seen;
  std::vector<DWORD> threads;
  // Runs after each status is recorded, so a test can act from inside a notification, as a user's
  // click would.
  std::function<void()> on_status;
  // What the window does first on the end of a call.
  std::function<void()> on_end;

  void OnConnect() override { Add("connect"); }
  // Disconnect, error and timeout are the three endings of a call. Each of them runs on_end after
  // recording itself, and connect does not.
  void OnDisconnect() override {
    Add("disconnect");
    if (on_end) on_end();
  }
  // Recorded as "error <code> <text>". The test cases expect the text with its trailing line break
  // removed.
  void OnError(std::int32_t code, const std::string& text) override {
    Add("error " + std::to_string(code) + " " + text);
    if (on_end) on_end();
  }
  void OnStatus(std::int32_t status, const std::string& text) override {
    Add("status " + std::to_string(status) + " " + text);
    if (on_status) on_status();
  }
  void OnTimeout() override {
    Add("timeout");
    if (on_end) on_end();
  }

 private:
  void Add(const std::string& what) {
    seen.push_back(what);
    threads.push_back(GetCurrentThreadId());
  }
};

// Short watch and hang-up polling intervals keep the tests fast. The 60-second dial limit is long
// enough that no scripted dial is cut short unless a test lowers it.
RasDialer::Options Quick() {
  RasDialer::Options options;
  options.dial_limit_ms = 60000;
  options.watch_ms = 20;
  options.hang_up_limit_ms = 10000;
  options.hang_up_poll_ms = 1;
  return options;
}

// Every test starts with two entries, in this order. "Office" has its own phone book, a user, a
// stored password, a domain and a number. "Home" has only a number.
class RasDialerTest : public ::testing::Test {
 protected:
  RasDialerTest() {
    ras.entries = {{L"Office", L"C:\\pbk\\office.pbk", L"fleet", L"s3cret!", true, L"CORP",
                    L"555 0100"},
                   {L"Home", L"", L"", L"", false, L"", L"555 0199"}};
    // Error 691's text ends in CR LF, which the dialer is expected to trim. Error 777 has no text
    // at all, so it gets the dialer's own wording.
    ras.error_texts = {{691, L"Access was denied because the user name or password is invalid.\r\n"},
                       {ERROR_NO_ANSWER, L"The remote computer did not respond."}};
  }
  // Joins the scripted reporter thread in the destructor body. That body runs before the members
  // are destroyed, so no report arrives at a destroyed dialer or events object.
  ~RasDialerTest() override { ras.JoinReporter(); }

  // Builds a fresh dialer each time and replaces any earlier one. It enables notifications and
  // makes "Office" current.
  RasDialer& Dialer(RasDialer::Options options = Quick()) {
    dialer = std::make_unique<RasDialer>(ras, options);
    dialer->SetEvents(&events);
    dialer->SetNotificationsEnabled(true);
    dialer->SetCurrentEntry("Office");
    return *dialer;
  }

  ScriptedRasFunctions ras;
  RecordedEvents events;
  std::unique_ptr<RasDialer> dialer;
};

// reports is the service's script, and refused_at_once is what the service's dial call returns
// straight away. events and result are the expected notifications and Dial's return value.
// handle_released says whether a hang-up is expected.
struct DialCase {
  const char* name;
  std::vector<Report> reports;
  DWORD refused_at_once;
  std::vector<std::string> events;
  std::int32_t result;
  bool handle_released;
};

// Each status number is the service's RASCS state value. Examples are 0 for OpenPort, 2 for
// ConnectDevice, 5 for Authenticate and 14 for Authenticated. A successful call ends in "connect"
// with no status line for Connected. Every failure releases the handle, and a connected call keeps
// it.
TEST_F(RasDialerTest, TurnsTheServicesReportsIntoNotificationsAndTheDialResult) {
  const std::vector<DialCase> cases = {
      {"states in order, then connected",
       {{RASCS_OpenPort}, {RASCS_PortOpened}, {RASCS_ConnectDevice}, {RASCS_Authenticate},
        {RASCS_Authenticated}, {RASCS_Connected}},
       0,
       {"status 0 Opening the port...", "status 1 Port opened.", "status 2 Dialing Office...",
        "status 5 Verifying member name and password...",
        "status 14 Member name and password verified.", "connect"},
       0,
       false},
      {"refused password: the service's own words, trimmed",
       {{RASCS_OpenPort}, {RASCS_Authenticate, 691}},
       0,
       {"status 0 Opening the port...",
        "error 691 Access was denied because the user name or password is invalid."},
       691,
       true},
      {"an error the service has no words for",
       {{RASCS_ConnectDevice, 777}},
       0,
       {"error 777 Dial-up error 777."},
       777,
       true},
      {"no answer is a time-out, not an error box",
       {{RASCS_ConnectDevice, ERROR_NO_ANSWER}},
       0,
       {"timeout"},
       ERROR_NO_ANSWER,
       true},
      {"the line drops while the call is set up",
       {{RASCS_OpenPort}, {RASCS_Disconnected}},
       0,
       {"status 0 Opening the port...", "disconnect"},
       ERROR_DISCONNECTION,
       true},
      {"refused at once: only the result tells", {}, ERROR_PORT_NOT_AVAILABLE, {},
       ERROR_PORT_NOT_AVAILABLE, true},
      {"a result past 16 bits still reads as failed, never as connected", {}, 0x80070005u, {}, 1,
       true},
  };
  // State from the previous case is cleared and the dialer rebuilt, so each case sees only its own
  // reports and hang-ups.
  for (const DialCase& c : cases) {
    SCOPED_TRACE(c.name);
    ras.connections.clear();
    ras.hung_up.clear();
    ras.dial_reports = c.reports;
    ras.dial_result = c.refused_at_once;
    events.seen.clear();
    events.threads.clear();
    RasDialer& d = Dialer();
    // With a waited dial, Dial returns only at the call's end. Every notification must already
    // have arrived, on this same thread.
    d.SetAsynchronousDial(false);
    EXPECT_EQ(d.Dial(), c.result);
    // Joined before the checks so that no report is still on its way.
    ras.JoinReporter();
    EXPECT_EQ(events.seen, c.events);
    EXPECT_THAT(events.threads, ::testing::Each(GetCurrentThreadId()));
    EXPECT_EQ(!ras.hung_up.empty(), c.handle_released);
    if (c.handle_released) {
      EXPECT_EQ(d.ConnectionState(), kDialerIdle);
    }
    EXPECT_THAT(ras.size_faults, IsEmpty());
  }
}

// Dial returns 0 at once and the reports come from the service's own thread. They reach the events
// only when the program's loop runs, which happens during WaitUntil, and they arrive on the test's
// thread.
TEST_F(RasDialerTest, ReportsCrossFromTheServicesThreadToTheProgramsThread) {
  ras.dial_reports = {{RASCS_OpenPort}, {RASCS_Connected}};
  RasDialer& d = Dialer();
  d.SetAsynchronousDial(true);
  ASSERT_EQ(d.Dial(), 0);
  ras.JoinReporter();
  // Nothing reaches the window until the program's own loop runs.
  EXPECT_THAT(events.seen, IsEmpty());
  // The reports were made on another thread, so seeing them arrive on this one shows they crossed.
  ASSERT_NE(ras.reporter_thread.load(), GetCurrentThreadId());
  ASSERT_TRUE(WaitUntil([&] { return events.seen.size() == 2; }));
  EXPECT_THAT(events.seen, ElementsAre("status 0 Opening the port...", "connect"));
  EXPECT_THAT(events.threads, ::testing::Each(GetCurrentThreadId()));
}

// Dial hands the service the current entry's stored user, password and domain, and that entry's
// own phone book path. Afterwards IsConnected is true and the state is RASCS_Connected.
TEST_F(RasDialerTest, DialsTheCurrentEntryWithItsStoredDetailsFromItsOwnPhoneBook) {
  ras.dial_reports = {{RASCS_Connected}};
  RasDialer& d = Dialer();
  ASSERT_EQ(d.Dial(), 0);
  EXPECT_EQ(std::wstring(ras.last_dial.szEntryName), L"Office");
  EXPECT_EQ(std::wstring(ras.last_dial.szUserName), L"fleet");
  EXPECT_EQ(std::wstring(ras.last_dial.szPassword), L"s3cret!");
  EXPECT_EQ(std::wstring(ras.last_dial.szDomain), L"CORP");
  EXPECT_EQ(ras.last_dial_phonebook, L"C:\\pbk\\office.pbk");
  EXPECT_TRUE(d.IsConnected());
  EXPECT_EQ(d.ConnectionState(), RASCS_Connected);

  // An entry the service does not know is not dialed at all.
  d.SetCurrentEntry("Nowhere");
  // An unknown entry returns the service's "cannot find entry" number without dialing, so the dial
  // count stays 1.
  EXPECT_EQ(d.Dial(), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
  EXPECT_EQ(ras.dials, 1);
}

// The script never reaches Connected, so the 150 ms limit runs out inside the waited Dial. It
// returns kDialTimedOut after the statuses seen so far, hangs up once and leaves the dialer idle.
TEST_F(RasDialerTest, ADialTakingTooLongIsHungUpAsTimedOut) {
  ras.dial_reports = {{RASCS_OpenPort}, {RASCS_ConnectDevice}};
  RasDialer::Options options = Quick();
  options.dial_limit_ms = 150;
  RasDialer& d = Dialer(options);
  EXPECT_EQ(d.Dial(), RasDialer::kDialTimedOut);
  EXPECT_THAT(events.seen, ElementsAre("status 0 Opening the port...", "status 2 Dialing Office...",
                                       "timeout"));
  EXPECT_EQ(ras.hung_up.size(), 1u);
  EXPECT_EQ(d.ConnectionState(), kDialerIdle);
}

// The same limit applies after an unwaited Dial has already returned 0. The time-out is noticed
// and handled from the program's loop.
TEST_F(RasDialerTest, AnUnwaitedDialTakingTooLongTimesOutFromTheProgramsOwnLoop) {
  ras.dial_reports = {{RASCS_OpenPort}};
  RasDialer::Options options = Quick();
  options.dial_limit_ms = 150;
  RasDialer& d = Dialer(options);
  d.SetAsynchronousDial(true);
  ASSERT_EQ(d.Dial(), 0);
  ASSERT_TRUE(WaitUntil([&] { return events.seen.size() == 2; }));
  EXPECT_THAT(events.seen, ElementsAre("status 0 Opening the port...", "timeout"));
  EXPECT_EQ(ras.hung_up.size(), 1u);
  EXPECT_EQ(d.ConnectionState(), kDialerIdle);
}

// The hang-up happens inside the first status notification. The waiting Dial returns
// kDialCancelled, and the later ConnectDevice and Connected reports must be dropped, not
// delivered.
TEST_F(RasDialerTest, HangingUpWhileDialingEndsTheWaitingDialAndDropsLaterReports) {
  ras.dial_reports = {{RASCS_OpenPort}, {RASCS_ConnectDevice}, {RASCS_Connected}};
  RasDialer& d = Dialer();
  // The user's Cancel, clicked while the first report is shown.
  events.on_status = [&] {
    // Cleared first so that the hang-up is asked for only once, even if another status arrives.
    events.on_status = nullptr;
    d.HangUp();
  };
  EXPECT_EQ(d.Dial(), RasDialer::kDialCancelled);
  ras.JoinReporter();
  // Let anything still on its way arrive: it must not.
  WaitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_THAT(events.seen, ElementsAre("status 0 Opening the port..."));
  EXPECT_EQ(ras.hung_up.size(), 1u);
  EXPECT_EQ(d.ConnectionState(), kDialerIdle);
}

// A second Dial while the first call is still being set up raises kErrDialerBusy without reaching
// the service. The service's own "already in progress" answer maps to the same error.
TEST_F(RasDialerTest, DialingWhileAnotherCallIsSetUpIsTheBusyError) {
  ras.dial_reports = {{RASCS_OpenPort}};
  RasDialer& d = Dialer();
  d.SetAsynchronousDial(true);
  ASSERT_EQ(d.Dial(), 0);
  EXPECT_EQ(ErrorNumberOf([&] { d.Dial(); }), kErrDialerBusy);
  EXPECT_EQ(ras.dials, 1);
  d.HangUp();

  // The service saying so itself is the same error.
  ras.dial_result = ERROR_DIAL_ALREADY_IN_PROGRESS;
  EXPECT_EQ(ErrorNumberOf([&] { d.Dial(); }), kErrDialerBusy);
}

// The service drops the connection from its side, and the 20 ms watch notices it. The extra 150 ms
// wait shows that no second "disconnect" follows.
TEST_F(RasDialerTest, AnEstablishedConnectionThatDropsIsReportedOnce) {
  ras.dial_reports = {{RASCS_Connected}};
  RasDialer& d = Dialer();
  ASSERT_EQ(d.Dial(), 0);
  const HRASCONN handle = ras.connections.begin()->first;
  ras.Drop(handle);
  ASSERT_TRUE(WaitUntil([&] { return events.seen.size() == 2; }));
  WaitUntil([] { return false; }, std::chrono::milliseconds(150));
  EXPECT_THAT(events.seen, ElementsAre("connect", "disconnect"));
  EXPECT_FALSE(d.IsConnected());
  EXPECT_EQ(d.ConnectionState(), kDialerIdle);
}

// The dialer is built straight onto a connection that already exists. Its entry becomes current
// before any SetCurrentEntry call, and its drop is reported once notifications are on.
TEST_F(RasDialerTest, AConnectionMadeBeforeTheProgramIsCurrentAndFollowed) {
  const HRASCONN handle = ras.AddConnection(L"Home", RASCS_Connected);
  RasDialer d(ras, Quick());
  d.SetEvents(&events);
  EXPECT_EQ(d.CurrentEntry(), "Home");
  EXPECT_TRUE(d.IsConnected());
  d.SetNotificationsEnabled(true);
  ras.Drop(handle);
  ASSERT_TRUE(WaitUntil([&] { return !events.seen.empty(); }));
  EXPECT_THAT(events.seen, ElementsAre("disconnect"));
}

// The script needs five polls before the connection is gone. HangUp must keep polling until then,
// with no notification of its own.
TEST_F(RasDialerTest, HangUpReturnsOnlyOnceTheServiceHasLetTheConnectionGo) {
  ras.dial_reports = {{RASCS_Connected}};
  ras.polls_until_gone_after_hang_up = 5;
  RasDialer& d = Dialer();
  ASSERT_EQ(d.Dial(), 0);
  const HRASCONN handle = ras.connections.begin()->first;
  d.HangUp();
  EXPECT_FALSE(ras.Alive(handle));
  EXPECT_EQ(d.ConnectionState(), kDialerIdle);
  EXPECT_THAT(events.seen, ElementsAre("connect"));
}

// -1 makes the connection never go away. HangUp stops after hang_up_limit_ms (100 ms, polling
// every 5 ms) and returns with the connection still alive, having asked only once.
TEST_F(RasDialerTest, HangUpGivesUpWaitingForAServiceThatNeverLetsGo) {
  ras.dial_reports = {{RASCS_Connected}};
  ras.polls_until_gone_after_hang_up = -1;
  RasDialer::Options options = Quick();
  options.hang_up_limit_ms = 100;
  options.hang_up_poll_ms = 5;
  RasDialer& d = Dialer(options);
  ASSERT_EQ(d.Dial(), 0);
  const HRASCONN handle = ras.connections.begin()->first;
  d.HangUp();
  EXPECT_TRUE(ras.Alive(handle));
  EXPECT_THAT(ras.hung_up, ElementsAre(handle));
}

// Before the hang-up, the state shows the connected "Home" call, which this dialer never made.
// HangUp ends every dial-up connection, whatever its entry or state.
TEST_F(RasDialerTest, HangUpEndsConnectionsMadeElsewhereToo) {
  const HRASCONN first = ras.AddConnection(L"Home", RASCS_Connected);
  const HRASCONN second = ras.AddConnection(L"Office", RASCS_ConnectDevice);
  RasDialer& d = Dialer();
  EXPECT_EQ(d.ConnectionState(), RASCS_Connected);
  d.HangUp();
  EXPECT_THAT(ras.hung_up, ::testing::UnorderedElementsAre(first, second));
  EXPECT_EQ(d.ConnectionState(), kDialerIdle);
}

// A HangUp from inside a call's ending (an error, a time-out or a disconnect) ends only that call.
// The other connection survives all three endings.
TEST_F(RasDialerTest, TheWindowsHangUpOnTheEndOfOurCallLeavesOtherConnectionsUp) {
  const HRASCONN other = ras.AddConnection(L"Home", RASCS_Connected);
  const std::vector<std::vector<Report>> endings = {
      {{RASCS_Authenticate, 691}}, {{RASCS_ConnectDevice, ERROR_NO_ANSWER}}, {{RASCS_Disconnected}}};
  for (const std::vector<Report>& ending : endings) {
    ras.dial_reports = ending;
    RasDialer& d = Dialer();
    events.on_end = [&] { d.HangUp(); };
    EXPECT_NE(d.Dial(), 0);
    ras.JoinReporter();
    EXPECT_TRUE(ras.Alive(other));
    EXPECT_THAT(ras.hung_up, Not(::testing::Contains(other)));
  }
  // A later hang-up of the user's own asking ends it.
  dialer->HangUp();
  EXPECT_THAT(ras.hung_up, ::testing::Contains(other));
}

// The tunnel is inserted between the two entries. It must drop out of the list without changing
// the order, and its connection counts neither for the state nor for HangUp.
TEST_F(RasDialerTest, TunnelsAreNeitherEntriesNorTheConnection) {
  ScriptedRasFunctions::Entry tunnel;
  tunnel.name = L"Corporate VPN";
  tunnel.type = RASET_Vpn;
  ras.entries.insert(ras.entries.begin() + 1, tunnel);
  RasDialer& d = Dialer();
  ASSERT_EQ(d.EntryCount(), 2);
  EXPECT_EQ(d.EntryName(0), "Office");
  EXPECT_EQ(d.EntryName(1), "Home");
  const HRASCONN vpn = ras.AddConnection(L"Corporate VPN", RASCS_Connected, L"vpn");
  EXPECT_EQ(d.ConnectionState(), kDialerIdle);
  EXPECT_FALSE(d.IsConnected());
  d.HangUp();
  EXPECT_TRUE(ras.Alive(vpn));
  EXPECT_THAT(ras.hung_up, IsEmpty());
}

// The state is that of a dial-up connection being set up. A connection in the Disconnected state
// reads as kDialerIdle.
TEST_F(RasDialerTest, ConnectionStateIsIdleOrTheStateOfTheCallBeingSetUp) {
  RasDialer& d = Dialer();
  EXPECT_EQ(d.ConnectionState(), kDialerIdle);
  EXPECT_FALSE(d.IsConnected());
  const HRASCONN handle = ras.AddConnection(L"Office", RASCS_Authenticate);
  EXPECT_EQ(d.ConnectionState(), RASCS_Authenticate);
  EXPECT_FALSE(d.IsConnected());
  ras.SetState(handle, RASCS_Disconnected);
  EXPECT_EQ(d.ConnectionState(), kDialerIdle);
}

// Six entries are added, making eight. The non-ASCII name must come back equal to the narrow
// literal. Indexes outside 0 to 7 raise kErrInvalidArgument.
TEST_F(RasDialerTest, ListsTheEntriesInTheServicesOrderHoweverManyThereAre) {
  auto named = [](const std::wstring& name) {
    ScriptedRasFunctions::Entry entry;
    entry.name = name;
    return entry;
  };
  for (int i = 0; i < 5; ++i) ras.entries.push_back(named(L"Extra " + std::to_wstring(i)));
  ras.entries.push_back(named(L"Zürich Büro"));
  RasDialer& d = Dialer();
  ASSERT_EQ(d.EntryCount(), 8);
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) names.push_back(d.EntryName(i));
  EXPECT_THAT(names, ElementsAre("Office", "Home", "Extra 0", "Extra 1", "Extra 2", "Extra 3",
                                 "Extra 4", "Zürich Büro"));
  EXPECT_EQ(ErrorNumberOf([&] { d.EntryName(8); }), kErrInvalidArgument);
  EXPECT_EQ(ErrorNumberOf([&] { d.EntryName(-1); }), kErrInvalidArgument);
  EXPECT_THAT(ras.size_faults, IsEmpty());

  // An empty list gives a count of 0, not an error.
  ras.entries.clear();
  EXPECT_EQ(d.EntryCount(), 0);
}

// Every detail is read from the current entry. A name that is no entry reads as empty strings
// rather than raising.
TEST_F(RasDialerTest, ReadsTheCurrentEntrysStoredDetails) {
  RasDialer& d = Dialer();
  EXPECT_EQ(d.PhoneNumber(), "555 0100");
  EXPECT_EQ(d.UserName(), "fleet");
  EXPECT_EQ(d.Password(), "s3cret!");
  EXPECT_EQ(d.Domain(), "CORP");
  d.SetCurrentEntry("Home");
  EXPECT_EQ(d.Password(), "");
  EXPECT_EQ(d.PhoneNumber(), "555 0199");
  // A name typed into the box that is no entry: nothing stored, no error.
  d.SetCurrentEntry("Typed");
  EXPECT_EQ(d.UserName(), "");
  EXPECT_EQ(d.PhoneNumber(), "");
  EXPECT_THAT(ras.size_faults, IsEmpty());
}

// Each setter changes only its own detail, so the stored password survives changes of user and
// domain. An empty password sets the remove-password flag. The phone number is written with the
// entry's full size, the RASENTRYW structure plus ScriptedRasFunctions::kEntryTail bytes.
TEST_F(RasDialerTest, WritesEachDetailAndKeepsTheOthers) {
  RasDialer& d = Dialer();
  d.SetUserName("ölaf");
  EXPECT_EQ(ras.entries[0].user, L"ölaf");
  EXPECT_EQ(ras.entries[0].password, L"s3cret!");
  EXPECT_TRUE(ras.entries[0].has_password);
  d.SetDomain("BRANCH");
  EXPECT_EQ(ras.entries[0].domain, L"BRANCH");
  EXPECT_EQ(ras.entries[0].password, L"s3cret!");
  d.SetPassword("n3w pass");
  EXPECT_EQ(ras.entries[0].password, L"n3w pass");
  EXPECT_EQ(ras.remove_password_flags.back(), FALSE);
  // An emptied password box removes the stored password.
  d.SetPassword("");
  EXPECT_FALSE(ras.entries[0].has_password);
  EXPECT_EQ(ras.remove_password_flags.back(), TRUE);

  d.SetPhoneNumber("+44 20 7946 0000");
  EXPECT_EQ(ras.entries[0].phone, L"+44 20 7946 0000");
  EXPECT_EQ(ras.last_set_properties_bytes, sizeof(RASENTRYW) + ScriptedRasFunctions::kEntryTail);
  EXPECT_TRUE(ras.tail_kept);
  EXPECT_THAT(ras.size_faults, IsEmpty());

  // An entry without a stored password gets none from a change of name.
  d.SetCurrentEntry("Home");
  d.SetUserName("guest");
  EXPECT_FALSE(ras.entries[1].has_password);
}

struct WriteCase {
  const char* name;
  std::function<void(RasDialer&)> write;
};

// Unlike the readers, every setter raises kErrDialerNoSuchEntry for a name that is no entry.
TEST_F(RasDialerTest, WritingForAnUnknownEntryIsTheNoSuchEntryError) {
  const std::vector<WriteCase> writes = {
      {"phone number", [](RasDialer& d) { d.SetPhoneNumber("1"); }},
      {"user name", [](RasDialer& d) { d.SetUserName("u"); }},
      {"password", [](RasDialer& d) { d.SetPassword("p"); }},
      {"domain", [](RasDialer& d) { d.SetDomain("d"); }},
  };
  RasDialer& d = Dialer();
  d.SetCurrentEntry("Gone");
  for (const WriteCase& w : writes) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(ErrorNumberOf([&] { w.write(d); }), kErrDialerNoSuchEntry);
  }
}

// One character over RAS_MaxPhoneNumber or PWLEN raises kErrDialerService, and the stored value
// stays as it was.
TEST_F(RasDialerTest, ATextTooLongForTheServiceIsRefusedNotCut) {
  RasDialer& d = Dialer();
  EXPECT_EQ(ErrorNumberOf([&] { d.SetPhoneNumber(std::string(RAS_MaxPhoneNumber + 1, '5')); }),
            kErrDialerService);
  EXPECT_EQ(ras.entries[0].phone, L"555 0100");
  EXPECT_EQ(ErrorNumberOf([&] { d.SetPassword(std::string(PWLEN + 1, 'x')); }), kErrDialerService);
  EXPECT_EQ(ras.entries[0].password, L"s3cret!");
}

// A failing write raises kErrDialerService, and the description must not contain the password.
// When enumeration fails, the description says "not available". enum_result stays set, so
// ConnectionState and HangUp also raise the service error.
TEST_F(RasDialerTest, AFailingOrMissingServiceIsTheServiceErrorAndNeverShowsThePassword) {
  RasDialer& d = Dialer();
  ras.set_params_result = ERROR_CANNOT_OPEN_PHONEBOOK;
  try {
    d.SetPassword("hunter2-secret");
    FAIL() << "no error raised";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), kErrDialerService);
    EXPECT_THAT(error.Description(), Not(HasSubstr("hunter2")));
  }
  ras.set_params_result = 0;

  ras.enum_result = ERROR_PROC_NOT_FOUND;
  try {
    d.EntryCount();
    FAIL() << "no error raised";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), kErrDialerService);
    EXPECT_THAT(error.Description(), HasSubstr("not available"));
  }
  EXPECT_EQ(ErrorNumberOf([&] { d.ConnectionState(); }), kErrDialerService);
  EXPECT_EQ(ErrorNumberOf([&] { d.HangUp(); }), kErrDialerService);
}

// This dialer is built directly and SetNotificationsEnabled is never called. Dial still connects
// and returns 0, but no event is recorded.
TEST_F(RasDialerTest, NothingIsNotifiedUntilNotificationsAreSwitchedOn) {
  ras.dial_reports = {{RASCS_OpenPort}, {RASCS_Connected}};
  RasDialer d(ras, Quick());
  d.SetEvents(&events);
  d.SetCurrentEntry("Office");
  EXPECT_EQ(d.Dial(), 0);
  EXPECT_THAT(events.seen, IsEmpty());
}

}  // namespace
}  // namespace kv
