// The connection window's logic over the Windows dialer and a scripted
// dial-up service: what the user sees while a call is made, fails, or is
// cancelled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "connection/frm_main.h"
#include "fakes/fake_app_settings.h"
#include "fakes/fake_connection_view.h"
#include "platform/win32_ras/ras_dialer.h"
#include "platform/win32_ras/scripted_ras_functions.h"
#include "support/window_over_fakes.h"

namespace kv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using Report = ScriptedRasFunctions::Report;

// The form, with a hook for the user's clicks while a status shows.
class WatchedView : public FakeConnectionView {
 public:
  // Called after the base fake has recorded the text, so a handler that reads the view sees the
  // new status already in place; while it is empty, SetStatus behaves exactly as the plain fake.
  std::function<void(const std::string&)> on_status;
  void SetStatus(const std::string& text) override {
    FakeConnectionView::SetStatus(text);
    if (on_status) on_status(text);
  }
};

// Builds the window over a real RasDialer bound to the scripted service in ras_, so the dialer's
// own logic runs while every service answer and progress report comes from the script.
class WindowOverRasTest : public ::testing::Test, protected WindowOverFakes {
 protected:
  WindowOverRasTest() {
    ScriptedRasFunctions::Entry tunnel;
    tunnel.name = L"Corporate VPN";
    tunnel.type = RASET_Vpn;
    // Three entries, with the VPN one in the middle; the load test expects only the other two in
    // the list, so an entry of that type is left out of what the window lists.
    ras_.entries = {{L"Office", L"", L"fleet", L"s3cret!", true, L"CORP", L"555 0100"},
                    tunnel,
                    {L"Home", L"", L"", L"", false, L"", L"555 0199"}};
    // Only error 691 has a text, so the refused-password test gets a readable message from
    // GetErrorString.
    ras_.error_texts = {{691, L"Access was denied."}};
  }
  // The body runs before any member is destroyed, including window_, which owns the dialer whose
  // notifier the reporter thread calls; joining here keeps a late report from reaching a destroyed
  // dialer.
  ~WindowOverRasTest() override { ras_.JoinReporter(); }

  // view_ and dialer_ are taken before the unique_ptrs are moved into the window, which then owns
  // both, so the raw pointers stay valid only as long as window_; a second call replaces window_
  // and leaves them pointing at the new pair.
  frmMain& LoadWindow() {
    auto view = std::make_unique<WatchedView>();
    view_ = view.get();
    RasDialer::Options options;
    // A 20 ms watch interval keeps the dialer's waiting on the scripted reports short.
    options.watch_ms = 20;
    auto dialer = std::make_unique<RasDialer>(ras_, options);
    dialer_ = dialer.get();
    main_.state.client_exe_path = "C:\\Program Files\\KORVANDEL\\kv32.exe";
    window_ = LoadWindowOver(std::move(view), std::move(dialer), settings_);
    return *window_;
  }

  ScriptedRasFunctions ras_;
  FakeAppSettings settings_;
  WatchedView* view_ = nullptr;
  RasDialer* dialer_ = nullptr;
  std::unique_ptr<frmMain> window_;
};

TEST_F(WindowOverRasTest, LoadListsTheDialUpEntriesAndTheFirstOnesDetails) {
  LoadWindow();
  EXPECT_THAT(view_->entries, ElementsAre("Office", "Home"));
  EXPECT_EQ(view_->entry_text, "Office");
  EXPECT_EQ(view_->details[DetailField::kPhoneNumber], "555 0100");
  EXPECT_EQ(view_->details[DetailField::kUserName], "fleet");
  EXPECT_EQ(view_->details[DetailField::kPassword], "s3cret!");
  EXPECT_EQ(view_->details[DetailField::kDomain], "CORP");
  EXPECT_EQ(view_->status, "Disconnected");
  EXPECT_EQ(view_->action_caption, "&Connect");
}

// The third report carries error 691 on the authenticate step: its scripted text shows as the
// status and in a box, followed by the general failure box; IsSupersetOf allows other statuses in
// between.
TEST_F(WindowOverRasTest, ARefusedPasswordIsShownThenTheDialFails) {
  ras_.dial_reports = {{RASCS_OpenPort}, {RASCS_Authenticate}, {RASCS_Authenticate, 691}};
  frmMain& window = LoadWindow();
  window.OnActionClicked();
  EXPECT_THAT(boxes_.Prompts(), ElementsAre("Access was denied.", "Unable to connect to Office"));
  EXPECT_THAT(view_->status_history,
              IsSupersetOf({"Opening the port...", "Verifying member name and password...",
                            "Access was denied."}));
  EXPECT_EQ(view_->status, "Access was denied.");
  EXPECT_EQ(view_->action_caption, "&Connect");
  EXPECT_TRUE(launcher_.started.empty());
}

// The typed password has its spaces trimmed before it is stored with the entry and passed in the
// dial; a connected dial starts the client once and ends the process, which the fakes signal by
// throwing ProcessEnded.
TEST_F(WindowOverRasTest, AConnectedDialWithATypedPasswordStoresItAndStartsTheClient) {
  ras_.dial_reports = {{RASCS_OpenPort}, {RASCS_Connected}};
  frmMain& window = LoadWindow();
  view_->Type(DetailField::kPassword, " typed ");
  EXPECT_THROW(window.OnActionClicked(), ProcessEnded);
  EXPECT_EQ(ras_.entries[0].password, L"typed");
  EXPECT_EQ(std::wstring(ras_.last_dial.szPassword), L"typed");
  EXPECT_EQ(launcher_.started.size(), 1u);
}

TEST_F(WindowOverRasTest, CancelWhileDialingHangsUpAndTheClickEndsAsAFailedDial) {
  ras_.dial_reports = {{RASCS_OpenPort}, {RASCS_ConnectDevice}};
  frmMain& window = LoadWindow();
  // The user clicks the button, which reads "Cancel", once dialing shows.
  bool clicked = false;
  // Runs while the outer OnActionClicked is still inside its dial, so the second click is
  // re-entrant; clicked keeps it to one cancel even if the dialing status shows again or later
  // statuses follow.
  view_->on_status = [&](const std::string& text) {
    if (clicked || text != "Dialing Office...") return;
    clicked = true;
    EXPECT_EQ(view_->action_caption, "Cancel");
    window.OnActionClicked();
  };
  // The outer click ends as a failed dial: one hang-up, one failure box, and the window back at
  // Disconnected with nothing started.
  window.OnActionClicked();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(ras_.hung_up.size(), 1u);
  EXPECT_THAT(boxes_.Prompts(), ElementsAre("Unable to connect to Office"));
  EXPECT_EQ(view_->status, "Disconnected");
  EXPECT_EQ(view_->action_caption, "&Connect");
  EXPECT_TRUE(launcher_.started.empty());
}

}  // namespace
}  // namespace kv
