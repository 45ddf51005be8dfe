/*
 * Drives frmMain, the connection window, through its load sequence, control events, the Enter and
 * Escape keys, the action-button click and dialer notifications, all against fakes that record
 * what they were asked. The fixture owns each fake until Load moves the view and dialer into a new
 * frmMain, and keeps raw pointers so tests can still change the dialer's state and read what the
 * view shows. In the tables dialer state 2 goes with a live connection and state 1 with a call
 * being set up; whenever the window ends the process it throws ProcessEnded. Many cases are
 * parameterized suites whose PrintTo overloads print only the row name, so a failure points at its
 * row.
 */
#include "connection/frm_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_app_settings.h"
#include "fakes/fake_application.h"
#include "fakes/fake_connection_view.h"
#include "fakes/fake_dialer.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_process_launcher.h"
#include "fakes/fake_zlib_component.h"
#include "launcher/packages.h"

namespace kv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records what the form showed at the moment each box came up.
class RecordingBoxes : public FakeMessageBoxes {
 public:
  // Takes the status before handing on to the base fake, so a test can tell whether a box came up
  // before or after the form's status changed.
  MessageResult Show(const std::string& prompt, MessageButtons buttons, MessageIcon icon,
                     const std::string& title) override {
    if (view) status_at_show.push_back(view->status);
    return FakeMessageBoxes::Show(prompt, buttons, icon, title);
  }
  // Set by the fixture constructor; while it is null no status is recorded.
  FakeConnectionView* view = nullptr;
  std::vector<std::string> status_at_show;
};

// Set as the client path at construction; the click tests expect it as the launched program and as
// the first file checked for updates.
constexpr const char* kClientPath = "C:\\Program Files\\KORVANDEL\\kv32.exe";
// The key the load reads for the auto-update check box and each check-box click writes.
constexpr const char* kStoredKey = "ORB NetGlider/Settings/AutoUpdate";

class FrmMainTest : public ::testing::Test {
 protected:
  // Three entries give the form something to list; the third has no password, which disables the
  // action button whenever it is chosen.
  FrmMainTest() {
    main_.state.client_exe_path = kClientPath;
    main_.update_host = "updates.example";
    dialer_->entries = {{"Office", "555-0100", "alice", "secret", "CORP"},
                        {"Home", "555-0200", "bob", "pw", ""},
                        {"Backup", "555-0300", "carol", "", "LAB"}};
    // Wired here because Load later moves ownership of the view into the window, and the raw
    // pointer stays valid after that.
    boxes_.view = view_;
  }

  // Creates the window and runs its load sequence.
  frmMain& Load() {
    // Every component and the view are moved into the window, so the owner pointers are empty
    // afterwards and Load must run at most once per test.
    FrmMainComponents components;
    components.dialer = std::move(dialer_owner_);
    components.ftp = std::make_unique<FakeFtpComponent>();
    components.zlib = std::make_unique<FakeZlibComponent>();
    window_ =
        std::make_unique<frmMain>(FrmMainServices{main_, app_, boxes_, pump_, launcher_, settings_},
                                  std::move(view_owner_), std::move(components));
    window_->Load();
    main_.calls.clear();  // the load's online check; tests look at later calls
    return *window_;
  }

  // Clicks the action button; true when the click ended the process.
  bool Click() {
    // Cleared first so counts and EndsWithRefresh see only what this click caused.
    dialer_->calls.clear();
    try {
      // Only ProcessEnded is caught; any other exception leaves the helper and fails the test.
      window_->OnActionClicked();
    } catch (const ProcessEnded&) {
      return true;
    }
    return false;
  }

  // A refresh reads the state, then the count (idle) or the connection.
  bool EndsWithRefresh() const {
    const auto& calls = dialer_->calls;
    // The size guard comes first: fewer than two calls cannot hold a refresh.
    return calls.size() >= 2 && calls[calls.size() - 2] == "ConnectionState";
  }

  FakeMainModule main_;
  FakeApplication app_;
  RecordingBoxes boxes_;
  FakeMessagePump pump_;
  FakeProcessLauncher launcher_;
  FakeAppSettings settings_;
  std::unique_ptr<FakeConnectionView> view_owner_ = std::make_unique<FakeConnectionView>();
  std::unique_ptr<FakeDialer> dialer_owner_ = std::make_unique<FakeDialer>();
  // These initializers read the owners declared just above; members initialize in declaration
  // order, so moving these lines earlier would read empty pointers.
  FakeConnectionView* view_ = view_owner_.get();
  FakeDialer* dialer_ = dialer_owner_.get();
  std::unique_ptr<frmMain> window_;
};

// ---- Load sequence ------------------------------------------------------

TEST_F(FrmMainTest, OnlineLoadLeavesTheFormAsDesignedAndDoesNotTouchTheDialer) {
  // Online, the load leaves the dialer alone, so the form keeps its designed state; even a stored
  // "1" leaves the check box unticked.
  main_.online = true;
  settings_.values[kStoredKey] = "1";
  // Everything starts enabled to show the online load does not disable the action button.
  view_->EnableAll();
  frmMain& window = Load();
  EXPECT_THAT(dialer_->calls, IsEmpty());
  EXPECT_THAT(view_->entries, IsEmpty());
  EXPECT_EQ(view_->status, "Disconnected");
  EXPECT_EQ(view_->action_caption, "Connect and Sign On");
  EXPECT_TRUE(view_->IsEnabled(FormControl::kAction));
  EXPECT_FALSE(view_->auto_update);
  EXPECT_FALSE(window.DetailsChanged());
}

TEST_F(FrmMainTest, OfflineLoadListsEntriesAndLoadsTheFirstOnesDetails) {
  // Offline is the default here; the first dialer call enables notifications, then the list is
  // filled and the first entry is selected and loaded.
  frmMain& window = Load();
  EXPECT_EQ(dialer_->calls.front(), "SetNotificationsEnabled(true)");
  EXPECT_THAT(view_->entries, ElementsAre("Office", "Home", "Backup"));
  EXPECT_EQ(view_->entry_text, "Office");
  EXPECT_EQ(dialer_->current, "Office");
  EXPECT_EQ(view_->details[DetailField::kPhoneNumber], "555-0100");
  EXPECT_EQ(view_->details[DetailField::kUserName], "alice");
  EXPECT_EQ(view_->details[DetailField::kPassword], "secret");
  EXPECT_EQ(view_->details[DetailField::kDomain], "CORP");
  EXPECT_FALSE(window.DetailsChanged());
  EXPECT_EQ(view_->action_caption, "&Connect");
  EXPECT_TRUE(view_->IsEnabled(FormControl::kAction));
  EXPECT_EQ(view_->status, "Disconnected");
  EXPECT_THAT(view_->focus_requests, IsEmpty()) << "a hidden window takes no focus";
}

TEST_F(FrmMainTest, OfflineLoadWhileConnectedShowsTheConnectedEntryAndLocksTheFields) {
  // The load must select the entry that is connected, not the first one, and lock the entry and
  // detail controls while the call is up.
  dialer_->state = 2;
  dialer_->connected = true;
  dialer_->current = "Home";
  Load();
  EXPECT_EQ(view_->entry_text, "Home");
  EXPECT_EQ(view_->status, "Connected");
  EXPECT_EQ(view_->details[DetailField::kUserName], "bob");
  for (FormControl control :
       {FormControl::kPhoneEntry, FormControl::kPhoneNumber, FormControl::kUserName,
        FormControl::kPassword, FormControl::kDomain}) {
    EXPECT_FALSE(view_->IsEnabled(control));
  }
  EXPECT_TRUE(view_->IsEnabled(FormControl::kAction));
  EXPECT_EQ(view_->action_caption, "&Disconnect");
}

TEST_F(FrmMainTest, OfflineLoadWithoutEntriesSelectsTheEmptyNameAndDisablesTheButton) {
  // With no entries the load still sets the current entry, to the empty name, and the action
  // button stays disabled.
  dialer_->entries.clear();
  Load();
  EXPECT_THAT(view_->entries, IsEmpty());
  EXPECT_EQ(view_->entry_text, "");
  EXPECT_THAT(dialer_->calls, ::testing::Contains("SetCurrentEntry()"));
  EXPECT_FALSE(view_->IsEnabled(FormControl::kAction));
}

TEST_F(FrmMainTest, StoredCheckBoxStateLoadsOnlyFromAPlainOne) {
  // Across these cases the stored text is read as a whole number after trimming, signs and leading
  // zeros allowed, and only the value one ticks the box; fractions, exponents, words, an empty
  // string and a missing value all leave it clear.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::nullopt, false}, {"1", true},  {"0", false},  {" 1 ", true},  {"+1", true},
      {"01", true},          {"2", false}, {"-1", false}, {"1.5", false}, {"0.6", false},
      {"yes", false},        {"", false},  {"1e0", false}};
  for (const auto& [stored, checked] : cases) {
    // Each case builds its own settings, main module and window so no stored value leaks between
    // cases, while the boxes, pump and launcher are shared from the fixture.
    FakeAppSettings settings;
    if (stored) settings.values[kStoredKey] = *stored;
    FakeConnectionView view;
    FakeMainModule main;
    FrmMainComponents components;
    components.dialer = std::make_unique<FakeDialer>();
    components.ftp = std::make_unique<FakeFtpComponent>();
    components.zlib = std::make_unique<FakeZlibComponent>();
    auto owned = std::make_unique<FakeConnectionView>();
    FakeConnectionView* shown = owned.get();
    frmMain window(FrmMainServices{main, app_, boxes_, pump_, launcher_, settings},
                   std::move(owned), std::move(components));
    window.Load();
    EXPECT_EQ(shown->auto_update, checked) << "stored: " << stored.value_or("(absent)");
  }
}

TEST_F(FrmMainTest, DialerFailureDuringLoadIsReportedAndTheCheckBoxStillLoads) {
  // EntryCount fails partway through the load; Load must not throw, must show one exclamation box
  // naming 91, and must still read the stored check box afterwards.
  dialer_->raise["EntryCount"] = {91};
  settings_.values[kStoredKey] = "1";
  EXPECT_NO_THROW(Load());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_THAT(boxes_.shown[0].prompt, ::testing::HasSubstr("91"));
  EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::kExclamation);
  EXPECT_TRUE(view_->auto_update);
}

TEST_F(FrmMainTest, DialerFailuresInsideEntrySelectionGiveOneReport) {
  Load();
  // Five codes let ConnectionState fail on repeated reads; the selection must still end with
  // exactly one box.
  dialer_->raise["ConnectionState"] = {7, 7, 7, 7, 7};
  view_->entry_text = "Home";
  EXPECT_NO_THROW(window_->OnEntryChosen());
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

// ---- Controls, change and focus handling ---------------------------------

TEST_F(FrmMainTest, ActionButtonNeedsEntriesAPasswordAndAMemberName) {
  struct Case {
    const char* user;
    const char* password;
    bool with_entries;
    bool enabled;
  };
  // A name of spaces counts as filled, while an empty name, an empty password or an empty entry
  // list disables the button; a one-character password enables it.
  const Case cases[] = {{"alice", "secret", true, true}, {"alice", "", true, false},
                        {"", "secret", true, false},     {"   ", "secret", true, true},
                        {"alice", "x", true, true},      {"alice", "secret", false, false}};
  Load();
  for (const Case& c : cases) {
    // Entries are cleared and never restored, so this case must stay last in the table.
    if (!c.with_entries) dialer_->entries.clear();
    view_->Type(DetailField::kUserName, c.user);
    view_->Type(DetailField::kPassword, c.password);
    EXPECT_EQ(view_->IsEnabled(FormControl::kAction), c.enabled)
        << "user '" << c.user << "' password '" << c.password << "'";
  }
}

TEST_F(FrmMainTest, EditsMarkDetailsChangedAndChoosingAnEntryClearsIt) {
  frmMain& window = Load();
  // Typing marks the details changed; choosing another entry reloads all four fields from the
  // dialer, including an empty domain, and clears the mark.
  view_->Type(DetailField::kDomain, "OTHER");
  EXPECT_TRUE(window.DetailsChanged());
  view_->entry_text = "Home";
  window.OnEntryChosen();
  EXPECT_FALSE(window.DetailsChanged());
  EXPECT_EQ(dialer_->current, "Home");
  EXPECT_EQ(view_->details[DetailField::kDomain], "");
  EXPECT_EQ(view_->details[DetailField::kPassword], "pw");
}

TEST_F(FrmMainTest, ChoosingAnEntryOnAVisibleWindowFocusesAnEnabledActionButton) {
  frmMain& window = Load();
  // Focus moves to the action button only on a visible window and only while the button is
  // enabled, so the second choice adds no request.
  view_->visible = true;
  view_->entry_text = "Home";
  window.OnEntryChosen();
  EXPECT_EQ(view_->FocusRequestsFor(FormControl::kAction), 1);
  view_->entry_text = "Backup";  // no password: the button is disabled
  window.OnEntryChosen();
  EXPECT_EQ(view_->FocusRequestsFor(FormControl::kAction), 1);
}

TEST_F(FrmMainTest, FocusSelectsTheWholeTextInCharacters) {
  frmMain& window = Load();
  view_->Type(DetailField::kUserName, "J\xC3\xBCrgen");  // six characters, seven bytes
  window.OnDetailFocused(DetailField::kUserName);
  EXPECT_EQ(view_->selection.field, DetailField::kUserName);
  EXPECT_EQ(view_->selection.start, 0);
  EXPECT_EQ(view_->selection.length, 6);
}

// Each click writes the box's current state as "0" or "1" under the key the load reads.
TEST_F(FrmMainTest, CheckBoxClicksStoreZeroOrOneAndTheNextLoadShowsIt) {
  frmMain& window = Load();
  view_->auto_update = true;
  window.OnAutoUpdateClicked();
  EXPECT_EQ(settings_.values[kStoredKey], "1");
  view_->auto_update = false;
  window.OnAutoUpdateClicked();
  EXPECT_EQ(settings_.values[kStoredKey], "0");
}

// A second Options click leaves the height where the first click set it.
TEST_F(FrmMainTest, OptionsGrowsTheWindowOnceAndForAll) {
  frmMain& window = Load();
  window.OnOptionsClicked();
  window.OnOptionsClicked();
  EXPECT_EQ(view_->outer_height_twips, 5340);
}

TEST_F(FrmMainTest, CloseClosesTheProgressWindowThenEndsTheProcess) {
  frmMain& window = Load();
  // The only main-module call is closing the progress window; the view closes and the exit code
  // says the client was not started.
  EXPECT_THROW(window.OnCloseClicked(), ProcessEnded);
  EXPECT_THAT(main_.calls, ElementsAre("close progress"));
  EXPECT_TRUE(view_->closed);
  EXPECT_EQ(app_.ended_with, kExitClientNotStarted);
}

TEST_F(FrmMainTest, HttpComponentEventsSetAndClearDownloadFinished) {
  frmMain& window = Load();
  // Complete, error and cancel each mark the download finished, and a progress event clears the
  // mark again, so the alternating order tests both directions.
  const std::vector<std::pair<std::function<void()>, bool>> cases = {
      {[&] { window.OnDownloadComplete(); }, true},
      {[&] { window.OnDownloadProgress(10); }, false},
      {[&] { window.OnDownloadError("gone"); }, true},
      {[&] { window.OnDownloadProgress(20); }, false},
      {[&] { window.OnDownloadCancelled(30); }, true}};
  for (const auto& [event, finished] : cases) {
    event();
    EXPECT_EQ(main_.state.download_finished, finished);
  }
}

// A refresh after a notification brings the entry controls and the action
// button in line with the dialer, from whatever the form showed before.
struct RefreshCase {
  const char* name;
  // Dialer state and connection at load time, which decide what the form shows before the
  // notification.
  std::int32_t state_before;
  bool connected_before;
  // Only the first entry's password varies, because the load selects the connected or first entry,
  // which here is that entry.
  const char* password;  // of the first entry
  // Dialer state after the change, read by the refresh that the status notification starts.
  std::int32_t state_after;
  bool connected_after;
  // Whether the entry and detail controls are enabled; the rows lock them while a call is being
  // set up or is up.
  bool fields_enabled;
  // When idle the button needs a password; while dialing or connected it stays enabled to cancel
  // or disconnect.
  bool action_enabled;
  const char* caption;
};

void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

class RefreshTest : public FrmMainTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshTest, NotificationBringsTheControlsInLineWithTheDialer) {
  const RefreshCase& c = GetParam();
  dialer_->entries[0].password = c.password;
  dialer_->state = c.state_before;
  dialer_->connected = c.connected_before;
  dialer_->current = "Office";
  Load();
  dialer_->state = c.state_after;
  dialer_->connected = c.connected_after;
  // The code and text of the status do not affect the refresh under test.
  window_->OnStatus(0, "changed");
  for (FormControl control :
       {FormControl::kPhoneEntry, FormControl::kPhoneNumber, FormControl::kUserName,
        FormControl::kPassword, FormControl::kDomain}) {
    EXPECT_EQ(view_->IsEnabled(control), c.fields_enabled) << static_cast<int>(control);
  }
  EXPECT_EQ(view_->IsEnabled(FormControl::kAction), c.action_enabled);
  EXPECT_EQ(view_->action_caption, c.caption);
}

// The caption follows the dialer after the notification: "&Connect" when idle, "Cancel" while
// dialing, "&Disconnect" when connected, whatever the form showed before.
INSTANTIATE_TEST_SUITE_P(
    Table, RefreshTest,
    ::testing::Values(
        RefreshCase{"ConnectedToIdle", 2, true, "secret", kDialerIdle, false, true, true,
                    "&Connect"},
        RefreshCase{"DialingToIdleWithoutPassword", 1, false, "", kDialerIdle, false, true,
                    false, "&Connect"},
        RefreshCase{"IdleWithoutPasswordToDialing", kDialerIdle, false, "", 1, false, false, true,
                    "Cancel"},
        RefreshCase{"IdleWithoutPasswordToConnected", kDialerIdle, false, "", 2, true, false,
                    true, "&Disconnect"},
        RefreshCase{"DialingToConnected", 1, false, "secret", 2, true, false, true,
                    "&Disconnect"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FrmMainTest, NotificationsKeepTheUsersEditsMarkedForTheNextDial) {
  // All five dialer notifications are sent in turn to the window through its DialerEvents
  // interface.
  const std::vector<std::pair<const char*, std::function<void(DialerEvents&)>>> cases = {
      {"connect", [](DialerEvents& e) { e.OnConnect(); }},
      {"disconnect", [](DialerEvents& e) { e.OnDisconnect(); }},
      {"error", [](DialerEvents& e) { e.OnError(676, "busy"); }},
      {"status", [](DialerEvents& e) { e.OnStatus(1, "Dialing..."); }},
      {"timeout", [](DialerEvents& e) { e.OnTimeout(); }}};
  frmMain& window = Load();
  view_->Type(DetailField::kDomain, "OTHER");
  // No notification may clear the edit mark; the later click then pushes the edited domain exactly
  // once.
  for (const auto& [name, notify] : cases) {
    notify(window);
    EXPECT_TRUE(window.DetailsChanged()) << name;
  }
  Click();
  EXPECT_EQ(dialer_->CountCalls("SetDomain(OTHER)"), 1);
}

// ---- Enter and Escape ---------------------------------------------------

TEST_F(FrmMainTest, EnterConnectsOnlyWhileTheActionButtonIsEnabled) {
  // The empty password disables the button, so the first Enter must not dial.
  Load();
  view_->Type(DetailField::kPassword, "");
  window_->OnDefaultKey();
  EXPECT_EQ(dialer_->CountCalls("Dial"), 0);
  view_->Type(DetailField::kPassword, "secret");
  // A dial answering 5 counts as failed, so the click shows the failure box instead of starting
  // the client.
  dialer_->on_dial = [] { return 5; };
  window_->OnDefaultKey();
  EXPECT_EQ(dialer_->CountCalls("Dial"), 1);
  EXPECT_THAT(boxes_.Prompts(), ElementsAre("Unable to connect to Office"));
}

TEST_F(FrmMainTest, EscapeClosesAsTheCloseButtonDoes) {
  frmMain& window = Load();
  // Escape must end the process the same way as the Close button, with the same main-module call
  // and exit code.
  EXPECT_THROW(window.OnCancelKey(), ProcessEnded);
  EXPECT_THAT(main_.calls, ElementsAre("close progress"));
  EXPECT_TRUE(view_->closed);
  EXPECT_EQ(app_.ended_with, kExitClientNotStarted);
}

// ---- The window opened for signing on -------------------------------------

TEST_F(FrmMainTest, OpenedOnAnOnlineMachineTheWindowListsTheEntriesAndTheStoredCheckBox) {
  // The online load left the hidden form untouched; opening for sign-on now lists the entries,
  // loads the first one's details, shows the stored check box and makes the window visible.
  main_.online = true;
  settings_.values[kStoredKey] = "1";
  frmMain& window = Load();
  EXPECT_THAT(view_->entries, IsEmpty()) << "the hidden window stays as it was";
  window.OpenForSignOn();
  EXPECT_TRUE(view_->visible);
  EXPECT_THAT(view_->entries, ElementsAre("Office", "Home", "Backup"));
  EXPECT_EQ(dialer_->current, "Office");
  EXPECT_EQ(view_->details[DetailField::kUserName], "alice");
  EXPECT_EQ(view_->status, "Disconnected");
  EXPECT_EQ(view_->action_caption, "&Connect");
  EXPECT_TRUE(view_->IsEnabled(FormControl::kAction));
  EXPECT_TRUE(view_->auto_update);
  EXPECT_FALSE(window.DetailsChanged());
}

TEST_F(FrmMainTest, OpenedOnAnOnlineMachineTheWindowShowsALiveConnection) {
  // The connection is already up when the window opens; opening must show it and never hang it up.
  main_.online = true;
  dialer_->state = 2;
  dialer_->connected = true;
  dialer_->current = "Home";
  frmMain& window = Load();
  window.OpenForSignOn();
  EXPECT_EQ(view_->entry_text, "Home");
  EXPECT_EQ(view_->status, "Connected");
  EXPECT_EQ(view_->action_caption, "&Disconnect");
  EXPECT_TRUE(view_->IsEnabled(FormControl::kAction));
  EXPECT_EQ(dialer_->CountCalls("HangUp"), 0);
}

TEST_F(FrmMainTest, OpeningAnOfflineWindowLoadsTheDialerOnce) {
  // After an offline load the dialer is already set up, so opening must not enable notifications a
  // second time.
  frmMain& window = Load();
  window.OpenForSignOn();
  EXPECT_EQ(dialer_->CountCalls("SetNotificationsEnabled"), 1);
  EXPECT_THAT(view_->entries, ElementsAre("Office", "Home", "Backup"));
}

// The button read Connect, but by the time of the click a call is up or
// being set up (another program dialed, its notification not yet here).
struct LineUpAtClickCase {
  const char* name;
  // Whether OpenForSignOn ran before the click.
  bool opened;  // the window opened for signing on, or the hidden one
  std::int32_t state;
  bool connected;
  // HangUp calls expected: the hidden window hangs up the line, while the opened one leaves it up
  // and only updates the caption.
  int hang_ups;
  const char* caption;
};

void PrintTo(const LineUpAtClickCase& c, std::ostream* os) { *os << c.name; }

class LineUpAtClickTest : public FrmMainTest,
                          public ::testing::WithParamInterface<LineUpAtClickCase> {};

TEST_P(LineUpAtClickTest, OpenWindowShowsTheCallInsteadOfHangingItUp) {
  const LineUpAtClickCase& c = GetParam();
  // The caption still reads "&Connect" when the dialer state changes under it, as the assertion
  // below confirms.
  frmMain& window = Load();
  if (c.opened) window.OpenForSignOn();
  ASSERT_EQ(view_->action_caption, "&Connect");
  dialer_->state = c.state;
  dialer_->connected = c.connected;
  // The click must neither end the process nor dial, and must leave the button enabled with the
  // caption brought up to date.
  EXPECT_FALSE(Click());
  EXPECT_EQ(dialer_->CountCalls("HangUp"), c.hang_ups);
  EXPECT_EQ(dialer_->CountCalls("Dial"), 0);
  EXPECT_EQ(view_->action_caption, c.caption);
  EXPECT_TRUE(view_->IsEnabled(FormControl::kAction));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineUpAtClickTest,
    ::testing::Values(LineUpAtClickCase{"OpenConnected", true, 2, true, 0, "&Disconnect"},
                      LineUpAtClickCase{"OpenDialing", true, 1, false, 0, "Cancel"},
                      LineUpAtClickCase{"HiddenConnected", false, 2, true, 1, "&Connect"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FrmMainTest, OpenWindowHangsUpWhenTheButtonOfferedDisconnectOrCancel) {
  struct Case {
    const char* caption;
    std::int32_t state;
    bool connected;
  };
  const Case cases[] = {{"&Disconnect", 2, true}, {"Cancel", 1, false}};
  frmMain& window = Load();
  window.OpenForSignOn();
  // Each case first refreshes through a status notification so the caption matches the dialer;
  // Click clears the dialer calls, so each hang-up count covers one click only.
  for (const Case& c : cases) {
    dialer_->state = c.state;
    dialer_->connected = c.connected;
    window.OnStatus(0, "changed");
    ASSERT_EQ(view_->action_caption, c.caption);
    EXPECT_FALSE(Click()) << c.caption;
    EXPECT_EQ(dialer_->CountCalls("HangUp"), 1) << c.caption;
    EXPECT_EQ(view_->action_caption, "&Connect") << c.caption;
  }
}

// A notification's hang-up cleans up an ended or failed attempt; in the
// open window it leaves a live connection (another call) alone.
TEST_F(FrmMainTest, OpenWindowNotificationsLeaveALiveConnectionUp) {
  const std::vector<std::pair<const char*, std::function<void(DialerEvents&)>>> cases = {
      {"disconnect", [](DialerEvents& e) { e.OnDisconnect(); }},
      {"error", [](DialerEvents& e) { e.OnError(676, "busy"); }},
      {"timeout", [](DialerEvents& e) { e.OnTimeout(); }}};
  frmMain& window = Load();
  window.OpenForSignOn();
  for (const auto& [name, notify] : cases) {
    dialer_->state = 2;
    dialer_->connected = true;
    // Cleared before the live-connection step, so the count after the attempt step includes both
    // notifications.
    dialer_->calls.clear();
    notify(window);
    EXPECT_EQ(dialer_->CountCalls("HangUp"), 0) << name;
    EXPECT_EQ(view_->action_caption, "&Disconnect") << name;

    // A call being set up turns the same notification into one hang-up.
    dialer_->state = 1;
    dialer_->connected = false;
    notify(window);
    EXPECT_EQ(dialer_->CountCalls("HangUp"), 1) << name << ", attempt";
  }
}

struct StartingFocusCase {
  const char* name;
  const char* user;
  const char* password;
  bool connected;
  FormControl focus;
};

void PrintTo(const StartingFocusCase& c, std::ostream* os) { *os << c.name; }

class StartingFocusTest : public FrmMainTest,
                          public ::testing::WithParamInterface<StartingFocusCase> {};

// Focus goes to the member-name box when it is empty, otherwise to the password box, and to the
// action button when a live call has locked the boxes; only the last request counts.
TEST_P(StartingFocusTest, FocusStartsInTheFirstBoxToFill) {
  const StartingFocusCase& c = GetParam();
  dialer_->entries[0].user_name = c.user;
  dialer_->entries[0].password = c.password;
  if (c.connected) {
    dialer_->state = 2;
    dialer_->connected = true;
    dialer_->current = "Office";
  }
  frmMain& window = Load();
  window.OpenForSignOn();
  ASSERT_FALSE(view_->focus_requests.empty());
  EXPECT_EQ(view_->focus_requests.back(), c.focus);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartingFocusTest,
    ::testing::Values(
        StartingFocusCase{"NothingFilled", "", "", false, FormControl::kUserName},
        StartingFocusCase{"OnlyPasswordFilled", "", "secret", false, FormControl::kUserName},
        StartingFocusCase{"OnlyMemberNameFilled", "alice", "", false, FormControl::kPassword},
        StartingFocusCase{"AllFilled", "alice", "secret", false, FormControl::kPassword},
        StartingFocusCase{"BoxesLockedByACall", "", "", true, FormControl::kAction}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FrmMainTest, RowsUnderThePanelTakeTheFocusOnlyAfterOptions) {
  const FormControl hidden_rows[] = {FormControl::kPhoneEntry,  FormControl::kPhoneNumber,
                                     FormControl::kDomain,      FormControl::kProxyServer,
                                     FormControl::kProxyPort};
  frmMain& window = Load();
  // These rows are left out of the tab order until Options is clicked, and all of them are in it
  // after.
  for (FormControl control : hidden_rows) {
    EXPECT_THAT(view_->tab_order, ::testing::Not(::testing::Contains(control)));
  }
  window.OnOptionsClicked();
  for (FormControl control : hidden_rows) {
    EXPECT_THAT(view_->tab_order, ::testing::Contains(control));
  }
}

// ---- Click sequence -----------------------------------------------------

TEST_F(FrmMainTest, UnchangedDetailsAreNotSentBeforeDialing) {
  // With nothing edited no setter is called: the click reads the state, switches asynchronous
  // dialing off and dials, in that order.
  Load();
  Click();
  EXPECT_THAT(dialer_->calls, ::testing::IsSupersetOf({"ConnectionState"}));
  EXPECT_EQ(dialer_->calls[0], "ConnectionState");
  EXPECT_EQ(dialer_->calls[1], "SetAsynchronousDial(false)");
  EXPECT_EQ(dialer_->calls[2], "Dial");
}

// One edit is enough to push all four details, each trimmed, in phone, user, password and domain
// order, while the form keeps the typed spaces.
TEST_F(FrmMainTest, ChangedDetailsAreSentTrimmedWhileTheFieldsKeepTheirSpaces) {
  Load();
  view_->Type(DetailField::kUserName, "  bob ");
  view_->Type(DetailField::kPhoneNumber, " 555-0111");
  Click();
  EXPECT_EQ(std::vector<std::string>(dialer_->calls.begin() + 1, dialer_->calls.begin() + 7),
            (std::vector<std::string>{"SetPhoneNumber(555-0111)", "SetUserName(bob)",
                                      "SetPassword(secret)", "SetDomain(CORP)",
                                      "SetAsynchronousDial(false)", "Dial"}));
  EXPECT_EQ(view_->details[DetailField::kUserName], "  bob ");
}

// A failed dial shows one OK box with an exclamation icon and the entry name, makes no main-module
// call even with the check box ticked, and ends with a refresh back to Connect.
TEST_F(FrmMainTest, FailedDialShowsTheEntryNameAndRefreshesWithoutUpdating) {
  Load();
  view_->auto_update = true;
  dialer_->on_dial = [] { return 5; };
  EXPECT_FALSE(Click());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].prompt, "Unable to connect to Office");
  EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(boxes_.shown[0].buttons, MessageButtons::kOk);
  EXPECT_EQ(boxes_.shown[0].title, "KVAutoUpdate");
  EXPECT_THAT(main_.calls, IsEmpty());
  EXPECT_TRUE(EndsWithRefresh());
  EXPECT_EQ(view_->action_caption, "&Connect");
  EXPECT_EQ(view_->status, "Disconnected");
}

struct ConnectedCase {
  const char* name;
  bool checked;
  // Whether the main module reports the client file as stale when it is checked.
  bool main_stale;
  bool shell_stale;
  // Every status the view shows from the click on, in order.
  std::vector<std::string> statuses;
  // Whether the click calls install once.
  bool installs;
};

void PrintTo(const ConnectedCase& c, std::ostream* os) { *os << c.name; }

class ConnectedClickTest : public FrmMainTest,
                           public ::testing::WithParamInterface<ConnectedCase> {};

TEST_P(ConnectedClickTest, ChecksWhenAskedInstallsWithoutAQuestionAndStartsTheClient) {
  const ConnectedCase& c = GetParam();
  Load();
  view_->auto_update = c.checked;
  main_.state.need_main_update = true;  // must survive an unchecked box
  main_.state.need_shell_update = true;
  main_.stale[kClientPath] = c.main_stale;
  main_.stale[kShellFilePath] = c.shell_stale;
  // Cleared so only the click's statuses are compared.
  view_->status_history.clear();

  // With the fake's default dial answer the click connects and goes on to start the client, which
  // ends the process.
  EXPECT_TRUE(Click());
  EXPECT_EQ(view_->status_history, c.statuses);
  if (c.checked) {
    // With the box ticked the client file is checked first and the shell file second, and each
    // result replaces its need flag.
    EXPECT_EQ(main_.calls[0],
              std::string("check ") + kClientPath + " updates.example/upd/kv32.upd");
    EXPECT_EQ(main_.calls[1],
              std::string("check ") + kShellFilePath + " updates.example/upd/_shell.upd");
    EXPECT_EQ(main_.state.need_main_update, c.main_stale);
    EXPECT_EQ(main_.state.need_shell_update, c.shell_stale);
  } else {
    EXPECT_TRUE(main_.state.need_main_update && main_.state.need_shell_update);
  }
  // Install runs once when the shell file or both files are stale, never when nothing is, and no
  // question box appears.
  EXPECT_EQ(std::count(main_.calls.begin(), main_.calls.end(), "install"), c.installs ? 1 : 0);
  EXPECT_TRUE(boxes_.shown.empty());
  ASSERT_EQ(launcher_.started.size(), 1u);
  EXPECT_EQ(launcher_.started[0].program, kClientPath);
  EXPECT_THAT(launcher_.started[0].arguments, IsEmpty());
  // The message pump runs once during the click, the view closes and the exit code reports the
  // client started.
  EXPECT_EQ(pump_.count, 1);
  EXPECT_TRUE(view_->closed);
  EXPECT_EQ(app_.ended_with, kExitClientStarted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectedClickTest,
    ::testing::Values(
        ConnectedCase{"Unchecked", false, false, false, {"Starting KORVANDEL\u2122..."}, false},
        ConnectedCase{"NothingStale",
                      true,
                      false,
                      false,
                      {"Checking software versions...", "Starting KORVANDEL\u2122..."},
                      false},
        ConnectedCase{"OnlyShellStale",
                      true,
                      false,
                      true,
                      {"Checking software versions...", "Updating KORVANDEL\u2122 software...",
                       "Starting KORVANDEL\u2122..."},
                      true},
        ConnectedCase{"BothStale",
                      true,
                      true,
                      true,
                      {"Checking software versions...", "Updating KORVANDEL\u2122 software...",
                       "Starting KORVANDEL\u2122..."},
                      true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FrmMainTest, ClickWhileConnectedHangsUpWithTheButtonDisabled) {
  dialer_->state = 2;
  dialer_->connected = true;
  dialer_->current = "Office";
  Load();
  view_->status_history.clear();
  std::optional<bool> enabled_while_pumping;
  // Records the button's state while messages are pumped; it must be disabled there.
  pump_.on_pump = [&] { enabled_while_pumping = view_->IsEnabled(FormControl::kAction); };
  EXPECT_FALSE(Click());
  EXPECT_EQ(enabled_while_pumping, false);
  // The hang-up shows "Disconnecting..." then "Disconnected", and the button comes back enabled as
  // Connect.
  EXPECT_EQ(view_->status_history, (std::vector<std::string>{"Disconnecting...", "Disconnected"}));
  EXPECT_EQ(dialer_->CountCalls("HangUp"), 1);
  EXPECT_EQ(dialer_->CountCalls("Dial"), 0);
  EXPECT_EQ(view_->action_caption, "&Connect");
  EXPECT_TRUE(view_->IsEnabled(FormControl::kAction));
}

// kErrDialerBusy from SetPassword skips the domain setter and the asynchronous switch and dials at
// once; the click still connects and starts the client.
TEST_F(FrmMainTest, BusyWhilePushingThePasswordDialsAtOnce) {
  Load();
  view_->Type(DetailField::kDomain, "X");
  dialer_->raise["SetPassword"] = {kErrDialerBusy};
  EXPECT_TRUE(Click());
  EXPECT_EQ(dialer_->CountCalls("SetDomain"), 0);
  EXPECT_EQ(dialer_->CountCalls("SetAsynchronousDial"), 0);
  EXPECT_EQ(dialer_->CountCalls("Dial"), 1);
  EXPECT_EQ(launcher_.started.size(), 1u);
}

// SetAsynchronousDial uses up the busy trap, so the same error from Dial is not absorbed: one box
// containing 10608, a refresh, and no client start.
TEST_F(FrmMainTest, AnErrorAfterTheSpentTrapIsReportedAndTheButtonRefreshed) {
  Load();
  dialer_->raise["SetAsynchronousDial"] = {kErrDialerBusy};
  dialer_->raise["Dial"] = {kErrDialerBusy};
  EXPECT_FALSE(Click());
  EXPECT_EQ(dialer_->CountCalls("Dial"), 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_THAT(boxes_.shown[0].prompt, ::testing::HasSubstr("10608"));
  EXPECT_TRUE(EndsWithRefresh());
  EXPECT_TRUE(launcher_.started.empty());
}

// A failing step is skipped and the sequence goes on with the next one.
struct TrapCase {
  const char* name;
  // The dialer call made to fail with code 3.
  const char* failing_call;
  // Calls that must still happen exactly once after the failure.
  std::vector<std::string> still_made;
  // Whether the phone number is edited first, so the setter steps run at all.
  bool details_changed;
};

void PrintTo(const TrapCase& c, std::ostream* os) { *os << c.name; }

class ClickTrapTest : public FrmMainTest, public ::testing::WithParamInterface<TrapCase> {};

// A step failing with code 3 is passed over without a box, the next step still runs, and the click
// still ends the process.
TEST_P(ClickTrapTest, FailedStepIsSkipped) {
  const TrapCase& c = GetParam();
  Load();
  if (c.details_changed) view_->Type(DetailField::kPhoneNumber, "1");
  dialer_->raise[c.failing_call] = {3};
  EXPECT_TRUE(Click());
  for (const std::string& call : c.still_made) {
    EXPECT_EQ(dialer_->CountCalls(call), 1) << call;
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClickTrapTest,
    ::testing::Values(
        TrapCase{"StateRunsConnect", "ConnectionState", {"Dial"}, false},
        // The user's edits still reach the dialer before it dials.
        TrapCase{"StateStillPushesChangedDetails",
                 "ConnectionState",
                 {"SetPhoneNumber(1)", "SetUserName(alice)", "SetPassword(secret)",
                  "SetDomain(CORP)", "Dial"},
                 true},
        TrapCase{"PhoneThenUser", "SetPhoneNumber", {"SetUserName"}, true},
        TrapCase{"UserThenPassword", "SetUserName", {"SetPassword"}, true},
        TrapCase{"PasswordThenDomain", "SetPassword", {"SetDomain"}, true},
        TrapCase{"DomainThenSwitch", "SetDomain", {"SetAsynchronousDial"}, true},
        TrapCase{"SwitchThenDial", "SetAsynchronousDial", {"Dial"}, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Steps that end the click early when they fail: the rest of the branch
// still brings the status and the button in line, and nothing is shown.
struct EndingStepCase {
  const char* name;
  // Whether the dialer is connected at load, which sends the click down the hang-up branch.
  bool connected;
  const char* failing_call;
  std::vector<std::string> statuses;
};

void PrintTo(const EndingStepCase& c, std::ostream* os) { *os << c.name; }

class ClickEndingStepTest : public FrmMainTest,
                            public ::testing::WithParamInterface<EndingStepCase> {};

// The dial answers 5 so the idle branch fails; a failing CurrentEntry then leaves no failure box,
// and a failing HangUp on a live call still shows both statuses.
TEST_P(ClickEndingStepTest, FailureStillEndsWithTheRefresh) {
  const EndingStepCase& c = GetParam();
  if (c.connected) {
    dialer_->state = 2;
    dialer_->connected = true;
    dialer_->current = "Office";
  }
  Load();
  dialer_->on_dial = [] { return 5; };
  dialer_->raise[c.failing_call] = {3};
  view_->status_history.clear();
  EXPECT_FALSE(Click());
  EXPECT_EQ(view_->status_history, c.statuses);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(EndsWithRefresh());
  EXPECT_TRUE(launcher_.started.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ClickEndingStepTest,
                         ::testing::Values(
                             // The entry name for the failed-dial box cannot be read.
                             EndingStepCase{"FailedDialBox", false, "CurrentEntry", {}},
                             EndingStepCase{
                                 "HangUp", true, "HangUp", {"Disconnecting...", "Disconnected"}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Both a dial that throws RunTimeError and one answering too large a number give the same failure
// box and no client start.
TEST_F(FrmMainTest, DialThatRaisesOrAnswersOutOfRangeCountsAsFailed) {
  const std::vector<std::pair<const char*, std::function<std::int32_t()>>> cases = {
      {"raises", []() -> std::int32_t { throw RunTimeError(91, "broken"); }},
      {"too large", [] { return 70000; }}};
  Load();
  for (const auto& [name, dial] : cases) {
    boxes_.shown.clear();
    dialer_->on_dial = dial;
    EXPECT_FALSE(Click()) << name;
    EXPECT_THAT(boxes_.Prompts(), ElementsAre("Unable to connect to Office")) << name;
    EXPECT_TRUE(launcher_.started.empty()) << name;
  }
}

// A check error of 53 on the client file leaves its need flag as it was, the install error of 75
// is not reported, and the client still starts.
TEST_F(FrmMainTest, FailedUpdateStepsDoNotStopTheClientStart) {
  Load();
  view_->auto_update = true;
  main_.state.need_main_update = true;
  main_.check_errors[kClientPath] = 53;
  main_.stale[kShellFilePath] = false;
  main_.install_error = 75;
  EXPECT_TRUE(Click());
  EXPECT_TRUE(main_.state.need_main_update) << "keeps its previous value";
  EXPECT_EQ(std::count(main_.calls.begin(), main_.calls.end(), "install"), 1);
  EXPECT_EQ(launcher_.started.size(), 1u);
  EXPECT_EQ(app_.ended_with, kExitClientStarted);
}

// A failed launch ends the process with the not-started code and shows no box.
TEST_F(FrmMainTest, ClientThatCannotStartEndsTheProcessWithoutAMessage) {
  Load();
  launcher_.fail_with = 53;
  EXPECT_TRUE(Click());
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(app_.ended_with, kExitClientNotStarted);
}

// The dial fake re-enters the window: it reports dialing, reads the caption and clicks again,
// which must hang up inside the still-running first click; the first click then gets an
// unconnected answer and shows the failure box.
TEST_F(FrmMainTest, CancelWhileDialingHangsUpInsideThePausedClick) {
  Load();
  std::string caption_while_dialing;
  dialer_->on_dial = [&] {
    dialer_->state = 1;  // setting up the call
    dialer_->events->OnStatus(3, "Dialing...");
    caption_while_dialing = view_->action_caption;
    window_->OnActionClicked();  // the user presses "Cancel"
    return 1;                    // the attempt ends unconnected
  };
  EXPECT_FALSE(Click());
  EXPECT_EQ(caption_while_dialing, "Cancel");
  EXPECT_EQ(dialer_->CountCalls("HangUp"), 1);
  EXPECT_THAT(boxes_.Prompts(), ElementsAre("Unable to connect to Office"));
  EXPECT_EQ(view_->action_caption, "&Connect");
  EXPECT_TRUE(view_->IsEnabled(FormControl::kAction));
}

// ---- Dialer notifications ----------------------------------------------

struct NotificationCase {
  const char* name;
  std::function<void(DialerEvents&)> raise;
  const char* status;
  // HangUp calls expected: disconnect, error and timeout clean up an attempt; connect and status
  // do not.
  int hang_ups;
  std::vector<std::string> prompts;
};

void PrintTo(const NotificationCase& c, std::ostream* os) { *os << c.name; }

class NotificationTest : public FrmMainTest,
                         public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(NotificationTest, UpdatesStatusAndButton) {
  const NotificationCase& c = GetParam();
  Load();
  // Cleared after the load so the hang-up count and EndsWithRefresh see only the notification's
  // calls.
  dialer_->calls.clear();
  dialer_->state = 1;  // the dialer changes before it notifies
  c.raise(*window_);
  EXPECT_EQ(view_->status, c.status);
  EXPECT_EQ(dialer_->CountCalls("HangUp"), c.hang_ups);
  EXPECT_EQ(boxes_.Prompts(), c.prompts);
  EXPECT_TRUE(EndsWithRefresh());
}

// An error shows the dialer's message both as the status and in a box; a timeout shows the
// failed-connect text with the current entry name and no box.
INSTANTIATE_TEST_SUITE_P(
    Table, NotificationTest,
    ::testing::Values(
        NotificationCase{"Connect", [](DialerEvents& e) { e.OnConnect(); }, "Connected", 0, {}},
        NotificationCase{
            "Disconnect", [](DialerEvents& e) { e.OnDisconnect(); }, "Disconnected", 1, {}},
        NotificationCase{"Error",
                         [](DialerEvents& e) { e.OnError(676, "The line is busy."); },
                         "The line is busy.",
                         1,
                         {"The line is busy."}},
        NotificationCase{
            "Status", [](DialerEvents& e) { e.OnStatus(9, "Verifying"); }, "Verifying", 0, {}},
        NotificationCase{"Timeout",
                         [](DialerEvents& e) { e.OnTimeout(); },
                         "Unable to connect to Office",
                         1,
                         {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FrmMainTest, ErrorNotificationShowsTheBoxBeforeTheStatusChanges) {
  Load();
  // The box must appear while the status still reads "Disconnected", so the status changes only
  // after the box.
  window_->OnError(676, "The line is busy.");
  EXPECT_THAT(boxes_.status_at_show, ElementsAre("Disconnected"));
  EXPECT_EQ(boxes_.shown[0].title, "KVAutoUpdate");
  EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::kExclamation);
}

TEST_F(FrmMainTest, DialerFailureInsideANotificationIsReportedNotThrown) {
  Load();
  // A HangUp failure inside a notification must appear as one box and must not propagate out of
  // the notification handler.
  dialer_->raise["HangUp"] = {5};
  EXPECT_NO_THROW(window_->OnDisconnect());
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

}  // namespace
}  // namespace kv
