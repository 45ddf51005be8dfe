/*
 * Runs the NetworkManager-backed dialer and the connection window against a dbusmock
 * NetworkManager on a private system bus, which each test starts afresh. The fixture adds one
 * device and four connection profiles through the mock's control interface and gives each profile
 * a GetSecrets method. It can also replace ActivateConnection with script code that leaves the
 * activation pending or fails it after a delay. Tests call the dialer's entry, detail, dial and
 * hang-up methods, then pump the Qt event loop so that the service's signals arrive as dialer
 * events, recorded as strings. The window tests drive the same dialer through the connection
 * window and a fake view.
 */
#include "platform/networkmanager/nm_dialer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <memory>
#include <string>
#include <vector>

#include "connection/frm_main.h"
#include "fakes/fake_app_settings.h"
#include "fakes/fake_connection_view.h"
#include "platform/networkmanager/nm_online.h"
#include "platform/networkmanager/nm_types.h"
#include "private_system_bus.h"
#include "support/window_over_fakes.h"

namespace kv {
namespace {

using ::testing::ElementsAre;

// The interface the mock answers for its own control methods such as AddMethod and
// AddEthernetDevice; calls on it change the mock, not the service it imitates.
constexpr char kMockInterface[] = "org.freedesktop.DBus.Mock";

// The mock hands out secrets the way the service does: the password of
// the asked setting, nothing else.
constexpr char kGetSecretsCode[] =
    "setting = self.settings.get(args[0], {})\n"
    "secrets = {}\n"
    "if 'password' in setting:\n"
    "    secrets['password'] = setting['password']\n"
    "ret = {args[0]: secrets}\n";

// An activation that stays in "activating"; with `fail_after_ms` it then
// fails with the "login failed" reason and goes away, signalling the new
// state before its property changes, as the service does.
std::string ActivateCode(int fail_after_ms) {
  // The name counts the existing active connections, so a second pending activation gets pending1
  // instead of reusing pending0. The trailing 1 is the state it starts in.
  std::string code =
      "import dbus\n"
      "from gi.repository import GLib\n"
      "count = len(self.Get('org.freedesktop.NetworkManager', 'ActiveConnections'))\n"
      "path = self.AddActiveConnection([], args[0], '/', 'pending' + str(count), 1)\n"
      "ret = dbus.ObjectPath(path)\n";
  // Zero or less leaves the activation pending for good, which the busy and timeout tests rely on.
  if (fail_after_ms > 0) {
    // The callback returns False so GLib runs it once. The signal carries state, then reason, and
    // reason 10 returns as the error code the failure tests expect. Removing the activation from
    // every device takes it off the service.
    code +=
        "def fail(nm=self, path=path):\n"
        "    active = objects[path]\n"
        "    iface = 'org.freedesktop.NetworkManager.Connection.Active'\n"
        "    active.EmitSignal(iface, 'StateChanged', 'uu', [dbus.UInt32(4), dbus.UInt32(10)])\n"
        "    active.Set(iface, 'State', dbus.UInt32(4))\n"
        "    for device in nm.GetDevices():\n"
        "        nm.RemoveActiveConnection(device, path)\n"
        "    return False\n"
        "GLib.timeout_add(" +
        std::to_string(fail_after_ms) + ", fail)\n";
  }
  return code;
}

// Keeps every dialer event as a string in arrival order, so a test can compare the whole sequence
// with ElementsAre.
class RecordingEvents : public DialerEvents {
 public:
  void OnConnect() override { seen.push_back("connect"); }
  void OnDisconnect() override { seen.push_back("disconnect"); }
  void OnError(std::int32_t code, const std::string& text) override {
    seen.push_back("error " + std::to_string(code) + " " + text);
  }
  void OnStatus(std::int32_t status, const std::string& text) override {
    seen.push_back("status " + std::to_string(status) + " " + text);
  }
  void OnTimeout() override { seen.push_back("timeout"); }
  std::vector<std::string> seen;
};

class NetworkManagerDialerTest : public ::testing::Test {
 protected:
  // One QCoreApplication serves the whole suite. argc and argv are static because Qt keeps
  // references to them for as long as the application lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "nm_dialer_test";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  // Each test gets a new bus and mock, so the device and profiles below are added anew every time.
  NetworkManagerDialerTest() {
    nm::RegisterTypes();
    // A device, so that deactivations find something to take down.
    MockCall("/org/freedesktop", kMockInterface, "AddEthernetDevice",
             {QString("mock_Ethernet1"), QString("eth0"), 30});
    // Office's domain lives in the profile's user data under the dialer's own key; the details
    // test expects it back as CORP.
    nm::StringMap office_data{{NetworkManagerDialer::kDomainKey, "CORP"}};
    AddProfile({{"connection", {{"id", "Office"}, {"type", "gsm"}}},
                {"gsm", {{"number", "555-0100"}, {"username", "alice"}, {"password", "secret"}}},
                {"user", {{"data", QVariant::fromValue(office_data)}}}});
    // An ethernet profile, present so the entry test can show that it is not listed as a dial-up
    // entry.
    AddProfile({{"connection", {{"id", "Wired"}, {"type", "802-3-ethernet"}}}});
    AddProfile({{"connection", {{"id", "Home"}, {"type", "pppoe"}}},
                {"pppoe", {{"username", "dsl-user"}, {"password", "dsl-pw"}}}});
    // The bluetooth profile keeps its number in a gsm setting, which the details test reads back
    // as *99#.
    AddProfile({{"connection", {{"id", "Phone"}, {"type", "bluetooth"}}},
                {"bluetooth", {{"type", "dun"}}},
                {"gsm", {{"number", "*99#"}}}});
  }

  // Sends a blocking method call to the service name on the private bus. An error reply is
  // recorded as a test failure but still returned.
  QDBusMessage MockCall(const QString& path, const char* interface, const char* method,
                        const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(nm::kService, path, interface, method);
    call.setArguments(arguments);
    QDBusMessage reply = bus_.Bus().call(call);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage)
        << method << ": " << reply.errorMessage().toStdString();
    return reply;
  }

  // AddConnection answers with the new profile's object path. The mock then gives that object a
  // GetSecrets method that takes a setting name, returns a map of secrets and runs
  // kGetSecretsCode.
  void AddProfile(const nm::Settings& settings) {
    const QDBusMessage reply = MockCall(nm::kSettingsPath, nm::kSettingsInterface, "AddConnection",
                                        {QVariant::fromValue(settings)});
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    MockCall(path, kMockInterface, "AddMethod",
             {QString(nm::kConnectionInterface), QString("GetSecrets"), QString("s"),
              QString("a{sa{sv}}"), QString(kGetSecretsCode)});
  }

  // Swaps the manager's ActivateConnection for script code that takes three object paths and
  // returns the active connection's path; it has to run before the dialer dials.
  void ReplaceActivation(int fail_after_ms) {
    MockCall(nm::kManagerPath, kMockInterface, "AddMethod",
             {QString(nm::kManagerInterface), QString("ActivateConnection"), QString("ooo"),
              QString("o"), QString::fromStdString(ActivateCode(fail_after_ms))});
  }

  // Handles the service's signals until `done` holds; the limit only keeps
  // a broken run from hanging, so it is generous.
  template <typename Done>
  void PumpUntil(Done done, int limit_ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    // With a predicate that never holds and a limit of 300, this just runs the loop for that long.
    while (!done() && timer.elapsed() < limit_ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  // Sixty seconds by default, so only the timeout test, which passes 300, reaches the limit.
  std::unique_ptr<NetworkManagerDialer> MakeDialer(int dial_limit_ms = 60000) {
    NetworkManagerDialer::Options options;
    options.dial_limit_ms = dial_limit_ms;
    return std::make_unique<NetworkManagerDialer>(bus_.Bus(), options);
  }

  // Shared by every test of the suite and by the derived window fixture; created and deleted by
  // the suite hooks.
  static inline QCoreApplication* app_ = nullptr;
  // A new daemon and mock for each fixture object, torn down when the test ends.
  testing::PrivateSystemBus bus_;
};

// Only the gsm, pppoe and bluetooth profiles count, in the order they were added, and Wired is
// left out. An index past the end throws, and a new dialer starts idle.
TEST_F(NetworkManagerDialerTest, EntriesAreTheDialUpProfilesInServiceOrder) {
  auto dialer = MakeDialer();
  ASSERT_EQ(dialer->EntryCount(), 3);
  EXPECT_EQ(dialer->EntryName(0), "Office");
  EXPECT_EQ(dialer->EntryName(1), "Home");
  EXPECT_EQ(dialer->EntryName(2), "Phone");
  EXPECT_THROW(dialer->EntryName(3), RunTimeError);
  EXPECT_EQ(dialer->ConnectionState(), kDialerIdle);
  EXPECT_FALSE(dialer->IsConnected());
}

// Each kind reads its details from its own setting: Office from gsm plus user data, Home from
// pppoe with no number, Phone from gsm without a login. An unknown entry reads as empty strings
// rather than failing.
TEST_F(NetworkManagerDialerTest, DetailsComeFromEachKindsOwnSettings) {
  struct Case {
    const char* entry;
    const char* number;
    const char* user;
    const char* password;
    const char* domain;
  };
  const Case cases[] = {{"Office", "555-0100", "alice", "secret", "CORP"},
                        {"Home", "", "dsl-user", "dsl-pw", ""},
                        {"Phone", "*99#", "", "", ""},
                        {"Nowhere", "", "", "", ""}};
  auto dialer = MakeDialer();
  for (const Case& c : cases) {
    dialer->SetCurrentEntry(c.entry);
    EXPECT_EQ(dialer->CurrentEntry(), c.entry);
    EXPECT_EQ(dialer->PhoneNumber(), c.number) << c.entry;
    EXPECT_EQ(dialer->UserName(), c.user) << c.entry;
    EXPECT_EQ(dialer->Password(), c.password) << c.entry;
    EXPECT_EQ(dialer->Domain(), c.domain) << c.entry;
  }
}

// Setters write through to the service; reading back shows the new value and leaves the other
// fields as they were. Home's password, for example, is untouched. A pppoe entry still stores a
// number and a domain. Writing to an unknown entry throws kErrDialerNoSuchEntry, whereas reading
// one does not.
TEST_F(NetworkManagerDialerTest, WrittenDetailsReadBackAndKeepTheOthers) {
  auto dialer = MakeDialer();
  dialer->SetCurrentEntry("Office");
  dialer->SetPassword("n3w");
  dialer->SetPhoneNumber("555-0199");
  dialer->SetUserName("al");
  dialer->SetDomain("LAB");
  EXPECT_EQ(dialer->Password(), "n3w");
  EXPECT_EQ(dialer->PhoneNumber(), "555-0199");
  EXPECT_EQ(dialer->UserName(), "al");
  EXPECT_EQ(dialer->Domain(), "LAB");

  dialer->SetCurrentEntry("Home");
  dialer->SetPhoneNumber("ignored-by-pppoe");
  dialer->SetDomain("ISP");
  EXPECT_EQ(dialer->PhoneNumber(), "ignored-by-pppoe");
  EXPECT_EQ(dialer->Domain(), "ISP");
  EXPECT_EQ(dialer->Password(), "dsl-pw");

  dialer->SetCurrentEntry("Nowhere");
  try {
    dialer->SetDomain("X");
    ADD_FAILURE() << "no error for an unknown entry";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), kErrDialerNoSuchEntry);
  }
}

TEST_F(NetworkManagerDialerTest, DialConnectsHangUpDisconnectsAndBothAreNotified) {
  auto dialer = MakeDialer();
  RecordingEvents events;
  dialer->SetEvents(&events);
  dialer->SetNotificationsEnabled(true);
  dialer->SetCurrentEntry("Office");
  // A synchronous dial returns only after activation ends; 0 means success and state 2 means
  // connected.
  dialer->SetAsynchronousDial(false);
  EXPECT_EQ(dialer->Dial(), 0);
  EXPECT_TRUE(dialer->IsConnected());
  EXPECT_EQ(dialer->ConnectionState(), 2);
  // The connect event comes from the service's signals, so it appears only once the loop is
  // pumped.
  PumpUntil([&] { return !events.seen.empty(); });
  EXPECT_THAT(events.seen, ElementsAre("connect"));

  // A dialer created while a profile is active starts with that entry current.
  NetworkManagerDialer fresh(bus_.Bus());
  EXPECT_EQ(fresh.CurrentEntry(), "Office") << "the connected entry is current at first";

  // HangUp makes the state idle at once, and the disconnect event follows through the loop.
  dialer->HangUp();
  EXPECT_EQ(dialer->ConnectionState(), kDialerIdle);
  PumpUntil([&] { return events.seen.size() >= 2; });
  EXPECT_THAT(events.seen, ElementsAre("connect", "disconnect"));
}

TEST_F(NetworkManagerDialerTest, FailedActivationReturnsNonZeroAndReportsTheReason) {
  // The activation fails 300 ms after it starts, and Dial, with no asynchronous setting made,
  // waits long enough to see the failure.
  ReplaceActivation(300);
  auto dialer = MakeDialer();
  RecordingEvents events;
  dialer->SetEvents(&events);
  dialer->SetNotificationsEnabled(true);
  dialer->SetCurrentEntry("Office");
  EXPECT_EQ(dialer->Dial(), NetworkManagerDialer::kDialFailed);
  PumpUntil([&] { return events.seen.size() >= 2; });
  // The status 1 text marks the start of the attempt; the error carries the service's reason 10
  // and its text.
  EXPECT_THAT(events.seen, ElementsAre("status 1 Connecting to Office...",
                                       "error 10 The member name or password was not accepted."));
  EXPECT_EQ(dialer->ConnectionState(), kDialerIdle);
}

TEST_F(NetworkManagerDialerTest, DialWhileAnotherIsStillActivatingRaisesBusy) {
  // The activation never completes, so the first attempt stays in state 1.
  ReplaceActivation(0);
  auto dialer = MakeDialer();
  dialer->SetCurrentEntry("Home");
  dialer->SetAsynchronousDial(true);
  EXPECT_EQ(dialer->Dial(), 0) << "returns once the attempt has begun";
  EXPECT_EQ(dialer->ConnectionState(), 1);
  EXPECT_FALSE(dialer->IsConnected());
  dialer->SetCurrentEntry("Office");
  // A second Dial while the first is still activating throws kErrDialerBusy, even though another
  // entry is now current.
  try {
    dialer->Dial();
    ADD_FAILURE() << "no error while busy";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), kErrDialerBusy);
  }
  // HangUp also ends an attempt that never connected.
  dialer->HangUp();
  EXPECT_EQ(dialer->ConnectionState(), kDialerIdle);
}

TEST_F(NetworkManagerDialerTest, DialThatNeverCompletesGivesUpAndNotifiesTheTimeout) {
  ReplaceActivation(0);
  // A 300 ms dial limit meets an activation that never finishes, so Dial gives up with
  // kDialTimedOut and the dialer goes back to idle.
  auto dialer = MakeDialer(300);
  RecordingEvents events;
  dialer->SetEvents(&events);
  dialer->SetNotificationsEnabled(true);
  dialer->SetCurrentEntry("Office");
  EXPECT_EQ(dialer->Dial(), NetworkManagerDialer::kDialTimedOut);
  EXPECT_EQ(dialer->ConnectionState(), kDialerIdle);
  PumpUntil([&] { return events.seen.size() >= 2; });
  EXPECT_THAT(events.seen, ElementsAre("status 1 Connecting to Office...", "timeout"));
}

TEST_F(NetworkManagerDialerTest, OnlineQueryFollowsTheServiceState) {
  // The mock starts in a state the query reports as online, and after the global state is set to
  // 20 the query reports offline. A connection attached to no bus gives no answer (nullopt) rather
  // than false.
  EXPECT_EQ(NetworkManagerReportsOnline(bus_.Bus()), true);
  MockCall("/org/freedesktop", kMockInterface, "SetGlobalConnectionState", {20u});
  EXPECT_EQ(NetworkManagerReportsOnline(bus_.Bus()), false);
  EXPECT_EQ(NetworkManagerReportsOnline(QDBusConnection(QString())), std::nullopt);
}

// ---- The connection window over the real service ---------------------------

class WindowOverServiceTest : public NetworkManagerDialerTest, protected WindowOverFakes {
 protected:
  // The view is handed to the window, and a raw pointer is kept to inspect it. The window gets its
  // own dialer on the test's bus.
  frmMain& LoadWindow() {
    auto view = std::make_unique<FakeConnectionView>();
    view_ = view.get();
    main_.state.client_exe_path = "C:\\Program Files\\KORVANDEL\\kv32.exe";
    window_ = LoadWindowOver(std::move(view), MakeDialer(), settings_);
    return *window_;
  }

  FakeAppSettings settings_;
  FakeConnectionView* view_ = nullptr;
  // Declared in the derived fixture, so it is destroyed before the base's bus_, while the dialer's
  // connection is still open.
  std::unique_ptr<frmMain> window_;
};

// Loading lists the entries and shows the details of the first one, taken from Office's gsm
// setting and user data.
TEST_F(WindowOverServiceTest, LoadListsTheServicesEntriesAndTheirDetails) {
  LoadWindow();
  EXPECT_THAT(view_->entries, ElementsAre("Office", "Home", "Phone"));
  EXPECT_EQ(view_->details[DetailField::kUserName], "alice");
  EXPECT_EQ(view_->details[DetailField::kDomain], "CORP");
  EXPECT_EQ(view_->action_caption, "&Connect");
}

TEST_F(WindowOverServiceTest, FailedDialNotificationsReachTheWindow) {
  ReplaceActivation(300);
  frmMain& window = LoadWindow();
  // The click dials, and the activation fails after 300 ms. The user sees the reason and then a
  // failure prompt, and no client is started.
  window.OnActionClicked();
  EXPECT_THAT(boxes_.Prompts(), ElementsAre("The member name or password was not accepted.",
                                            "Unable to connect to Office"));
  EXPECT_THAT(view_->status_history,
              ::testing::IsSupersetOf(
                  {"Connecting to Office...", "The member name or password was not accepted."}));
  EXPECT_EQ(view_->action_caption, "&Connect");
  EXPECT_TRUE(launcher_.started.empty());
}

TEST_F(WindowOverServiceTest, SuccessfulDialStartsTheClientWithChangedDetailsSaved) {
  frmMain& window = LoadWindow();
  // The leading and trailing blanks are dropped before the password is saved to the profile.
  view_->Type(DetailField::kPassword, " typed ");
  // A successful dial launches the client once and then ends the program, which reaches the test
  // as ProcessEnded.
  EXPECT_THROW(window.OnActionClicked(), ProcessEnded);
  EXPECT_EQ(launcher_.started.size(), 1u);
  // A separate dialer reads the profile back from the service, showing that the change was saved
  // and not only displayed.
  NetworkManagerDialer check(bus_.Bus());
  check.SetCurrentEntry("Office");
  EXPECT_EQ(check.Password(), "typed");
  EXPECT_TRUE(check.IsConnected());
}

// The window the connect program opens, on a machine that is online.
TEST_F(WindowOverServiceTest, OpenWindowOnAnOnlineMachineShowsTheLiveConnectionAndKeepsIt) {
  // Another dialer brings Office up before the window exists.
  NetworkManagerDialer other(bus_.Bus());
  other.SetCurrentEntry("Office");
  ASSERT_EQ(other.Dial(), 0);
  main_.online = true;
  frmMain& window = LoadWindow();
  EXPECT_TRUE(view_->entries.empty()) << "the hidden load skips the dialer online";
  // Opening for sign-on fills the list and shows the live connection: its entry is current and the
  // action offers Disconnect.
  window.OpenForSignOn();
  EXPECT_THAT(view_->entries, ElementsAre("Office", "Home", "Phone"));
  EXPECT_EQ(view_->entry_text, "Office");
  EXPECT_EQ(view_->status, "Connected");
  EXPECT_EQ(view_->action_caption, "&Disconnect");
  // Runs the loop for 300 ms so that any reaction to the service's signals takes place before
  // checking that the line is still up.
  PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(other.IsConnected());

  window.OnActionClicked();  // the user presses Disconnect
  // The window's Disconnect takes down a connection that it did not dial itself.
  EXPECT_FALSE(other.IsConnected());
  EXPECT_EQ(view_->action_caption, "&Connect");
}

TEST_F(WindowOverServiceTest, ConnectClickedAsAnotherProgramConnectsLeavesTheLineUp) {
  // The window opens while nothing is connected, so it offers Connect.
  main_.online = true;
  frmMain& window = LoadWindow();
  window.OpenForSignOn();
  ASSERT_EQ(view_->action_caption, "&Connect");
  NetworkManagerDialer other(bus_.Bus());
  other.SetCurrentEntry("Home");
  // Home is now activated by another program, and the click comes before the window has seen that.
  ASSERT_EQ(other.Dial(), 0);
  window.OnActionClicked();  // before the service's signals were handled
  EXPECT_TRUE(other.IsConnected());
  // The window takes over the existing connection instead of dialing over it. It switches to
  // Disconnect, starts no client, and shows Connected once the signals are handled.
  EXPECT_EQ(view_->action_caption, "&Disconnect");
  EXPECT_TRUE(launcher_.started.empty());
  PumpUntil([&] { return view_->status == "Connected"; });
  EXPECT_EQ(view_->status, "Connected");
  EXPECT_TRUE(other.IsConnected());
}

}  // namespace
}  // namespace kv
