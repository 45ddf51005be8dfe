/*
 * Drives the connection window. It loads the dialer's entries into the view, keeps the controls'
 * enabled state and captions in line with the dialer's state, and runs the action button's
 * connect, update and start sequence or its hang-up. The view and the dialer call back through the
 * event interfaces registered in the constructor. Most handlers run inside Guarded, which defers a
 * run-time error to one message box. A click instead runs ClickSequence, a step machine with its
 * own error handling, and RefreshControls records in hang_up_offered_ what the button last
 * offered.
 */
#include "connection/frm_main.h"

#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "common/text.h"
#include "connection/form_focus.h"
#include "launcher/main_module.h"
#include "launcher/packages.h"
#include "platform/app_settings.h"
#include "platform/application.h"
#include "platform/ftp_component.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/process_launcher.h"
#include "platform/zlib_component.h"

namespace kv {

namespace {

// The controls locked while a line is in use and unlocked when it is idle; the action button is
// handled on its own.
constexpr FormControl kEntryControls[] = {FormControl::kPhoneEntry, FormControl::kPhoneNumber,
                                          FormControl::kUserName, FormControl::kPassword,
                                          FormControl::kDomain};

// Characters, not bytes, so a selection covers the whole text.
std::int32_t CharacterCount(const std::string& text) {
  // Every byte except a UTF-8 continuation byte (top bits 10) starts a character, so a two-byte
  // "é" counts once.
  std::int32_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// A stored check box state counts only when it is a plain whole number:
// optional blanks, an optional sign and digits. Anything else is unchecked.
bool StoredStateIsChecked(const std::string& text) {
  // Only spaces are trimmed, so a tab makes the text unchecked. After the sign only the value one
  // checks the box: " +001 " is checked, while "0", "2", "-1" and "" are not.
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return false;
  const std::size_t end = text.find_last_not_of(' ') + 1;
  std::string_view number(text.data() + begin, end - begin);
  // The trim left at least one character, so front() is valid here.
  if (number.front() == '-') return false;  // zero or negative
  if (number.front() == '+') number.remove_prefix(1);
  if (number.empty()) return false;
  for (const char c : number) {
    if (c < '0' || c > '9') return false;
  }
  // Leading zeros are skipped; all zeros give npos, which stays unchecked.
  const std::size_t first_digit = number.find_first_not_of('0');
  return first_digit != std::string_view::npos && number.substr(first_digit) == "1";
}

}  // namespace

// The action button's sequence: connect, check and install, start the
// client; or hang up. Every step may raise; a failed step is mostly passed
// over (see StepAfterFailed), and a busy dialer is given one more dial.
class frmMain::ClickSequence {
 public:
  explicit ClickSequence(frmMain& window) : w_(window) {}

  // Each click starts at kReadState with its one retry unused. While the retry is unused, a busy
  // dialer spends it on another dial, and any other raise moves on by StepAfterFailed. Once the
  // retry is spent, the next raise is reported and ends the click.
  void Run() {
    Step step = kReadState;
    while (step != kEnd) {
      try {
        step = RunStep(step);
      } catch (const RunTimeError& error) {
        if (!retry_left_) {
          // The one retry is used: tell the user, bring the button in line
          // and end the click.
          w_.ReportError(error);
          try {
            w_.RefreshControls();
          } catch (const RunTimeError& refresh_error) {
            w_.ReportError(refresh_error);
          }
          return;
        }
        if (error.Number() == kErrDialerBusy) {
          retry_left_ = false;
          step = kDial;
        } else {
          // Marks the dial as failed so kCheckDial reports it even though dial_result_ still holds
          // its initial 0.
          if (step == kDial) dial_failed_ = true;
          step = StepAfterFailed(step);
        }
      }
    }
  }

 private:
  // The enumerators are listed in step order, and StepAfterFailed moves on by adding one, so a new
  // step must sit where a failure before it should lead.
  enum Step {
    kEnd,
    // Connecting: an idle line gets the edited details, then a dial.
    kReadState,
    kPushPhoneNumber,
    kPushUserName,
    kPushPassword,
    kPushDomain,
    kSetSynchronous,
    kDial,
    kCheckDial,
    // Connected: check for updates when asked, install, start the client.
    kReadCheckBox,
    kShowChecking,
    kCheckMain,
    kCheckShell,
    kAnyStale,
    kShowUpdating,
    kInstall,
    kShowStarting,
    kPumpBeforeStart,
    kStartClient,
    kCloseWindow,
    // A line in use: hang it up.
    kDisableAction,
    kShowDisconnecting,
    kPumpBeforeHangUp,
    kHangUp,
    kShowDisconnected,
    // Every way ends by bringing the controls in line with the line.
    kRefresh,
  };

  // Where the sequence goes on after `step` raised: the step listed after
  // it, except that a failed dial report or window close goes straight to
  // the refresh, and a failed refresh ends the click.
  static Step StepAfterFailed(Step step) {
    switch (step) {
      case kCheckDial:
      case kCloseWindow:
        return kRefresh;
      case kRefresh:
      case kEnd:
        return kEnd;
      // Example: a failed kInstall goes on to kShowStarting and still starts the client; a failed
      // kStartClient reaches kCloseWindow with client_started_ false.
      default:
        return static_cast<Step>(step + 1);
    }
  }

  static std::string Trimmed(const std::string& text) { return std::string(TrimSpaces(text)); }

  // Runs one step and returns the next one; an unknown step returns kEnd.
  Step RunStep(Step step) {
    Dialer& dialer = *w_.components_.dialer;
    ConnectionView& view = *w_.view_;
    MainModule& main = w_.services_.main;
    switch (step) {
      case kReadState:
        if (dialer.ConnectionState() == kDialerIdle) return kPushPhoneNumber;
        // The button read Connect yet the line is up or being set up (by
        // another program, before its notification came): show that
        // rather than hang it up.
        return w_.ClickMayHangUp() ? kDisableAction : kRefresh;

      case kPushPhoneNumber:
        // When the boxes were not edited since the entry was chosen, the dialer keeps the details
        // SelectEntry loaded, and all four pushes are skipped.
        if (!w_.details_changed_) return kSetSynchronous;
        dialer.SetPhoneNumber(Trimmed(view.DetailText(DetailField::kPhoneNumber)));
        return kPushUserName;
      case kPushUserName:
        dialer.SetUserName(Trimmed(view.DetailText(DetailField::kUserName)));
        return kPushPassword;
      case kPushPassword:
        dialer.SetPassword(Trimmed(view.DetailText(DetailField::kPassword)));
        return kPushDomain;
      case kPushDomain:
        dialer.SetDomain(Trimmed(view.DetailText(DetailField::kDomain)));
        return kSetSynchronous;
      case kSetSynchronous:
        dialer.SetAsynchronousDial(false);
        return kDial;
      case kDial: {
        const std::int32_t result = dialer.Dial();
        // The result must fit 16 bits: a value such as 40000 raises overflow, and Run then treats
        // that raise as a failed dial.
        if (result < std::numeric_limits<std::int16_t>::min() ||
            result > std::numeric_limits<std::int16_t>::max()) {
          Raise(kErrOverflow);
        }
        dial_result_ = static_cast<std::int16_t>(result);
        return kCheckDial;
      }
      case kCheckDial:
        // A dial that raised instead of answering did not connect either.
        if (dial_result_ != 0 || dial_failed_) {
          w_.ShowExclamation(kUnableToConnect + dialer.CurrentEntry());
          return kRefresh;
        }
        return kReadCheckBox;

      case kReadCheckBox:
        // Unchecked skips the version checks and the install and goes straight to starting the
        // client.
        return view.AutoUpdateChecked() ? kShowChecking : kShowStarting;
      case kShowChecking:
        view.SetStatus(kStatusChecking);
        return kCheckMain;
      case kCheckMain:
        // Both answers are kept in the main module's state, where kAnyStale reads them.
        main.State().need_main_update = main.IsUpdateAvailable(
            main.State().client_exe_path, main.UpdateHostName() + kClientPackage.web_path);
        return kCheckShell;
      case kCheckShell:
        main.State().need_shell_update =
            main.IsUpdateAvailable(kShellFilePath, main.UpdateHostName() + kShellPackage.web_path);
        return kAnyStale;
      case kAnyStale:
        return main.State().need_main_update || main.State().need_shell_update ? kShowUpdating
                                                                               : kShowStarting;
      case kShowUpdating:
        view.SetStatus(kStatusUpdating);
        return kInstall;
      case kInstall:
        main.InstallUpdates();
        return kShowStarting;
      case kShowStarting:
        view.SetStatus(kStatusStarting);
        return kPumpBeforeStart;
      case kPumpBeforeStart:
        // Lets pending window messages run after the status change, before the client starts.
        w_.services_.pump.PumpMessages();
        return kStartClient;
      case kStartClient:
        w_.services_.launcher.Start(main.State().client_exe_path, {});
        // Set only after Start returns, so a raising Start leads kCloseWindow to exit with
        // kExitClientNotStarted.
        client_started_ = true;
        return kCloseWindow;
      case kCloseWindow:
        // Unload does not return, so this case needs no return of its own.
        w_.Unload(client_started_ ? kExitClientStarted : kExitClientNotStarted);

      case kDisableAction:
        // Disabled before messages are pumped, so a click delivered meanwhile finds the button
        // unusable.
        view.SetEnabled(FormControl::kAction, false);
        return kShowDisconnecting;
      case kShowDisconnecting:
        view.SetStatus(kStatusDisconnecting);
        return kPumpBeforeHangUp;
      case kPumpBeforeHangUp:
        w_.services_.pump.PumpMessages();
        return kHangUp;
      case kHangUp:
        dialer.HangUp();
        return kShowDisconnected;
      case kShowDisconnected:
        view.SetStatus(kStatusDisconnected);
        return kRefresh;

      case kRefresh:
        w_.RefreshControls();
        return kEnd;
      default:
        return kEnd;
    }
  }

  frmMain& w_;
  bool retry_left_ = true;
  bool dial_failed_ = false;
  bool client_started_ = false;
  // Holds 0 until Dial answers; dial_failed_ covers a dial that never answered.
  std::int16_t dial_result_ = 0;
};

frmMain::frmMain(FrmMainServices services, std::unique_ptr<ConnectionView> view,
                 FrmMainComponents components)
    : services_(services), view_(std::move(view)), components_(std::move(components)) {
  // From here on the view and the dialer call back into this window; the destructor removes both
  // registrations so no event reaches a destroyed window.
  view_->SetEvents(this);
  view_->SetTabOrder(TabOrder(options_shown_));
  components_.dialer->SetEvents(this);
}

frmMain::~frmMain() {
  components_.dialer->SetEvents(nullptr);
  view_->SetEvents(nullptr);
}

void frmMain::Load() {
  // On an online machine the hidden window does not load the dialer; OpenForSignOn loads it when
  // the window is shown.
  if (services_.main.IsOnline()) return;
  LoadDialer();
}

void frmMain::OpenForSignOn() {
  // Set first, so from here on notifications leave a live connection alone and a click hangs up
  // only when the button offered it.
  open_for_sign_on_ = true;
  if (!dialer_loaded_) LoadDialer();
  view_->Show();
  view_->Focus(StartingFocus(*view_, TabOrder(options_shown_)));
}

void frmMain::LoadDialer() {
  // Set before the guarded work, so a load that fails is not run again by OpenForSignOn.
  dialer_loaded_ = true;
  bool dialer_ready = false;
  Guarded([&] {
    Dialer& dialer = *components_.dialer;
    dialer.SetNotificationsEnabled(true);
    const std::int32_t count = dialer.EntryCount();
    std::string first;
    for (std::int32_t index = 0; index < count; ++index) {
      const std::string name = dialer.EntryName(index);
      if (index == 0) first = name;
      view_->AddEntry(name);
    }
    // The first entry is shown by default; a live connection replaces it with the dialer's current
    // entry just below.
    if (count > 0) view_->SetEntryText(first);
    if (dialer.IsConnected()) {
      view_->SetEntryText(dialer.CurrentEntry());
      view_->SetStatus(kStatusConnected);
    } else {
      view_->SetStatus(kStatusDisconnected);
    }
    dialer_ready = true;
  });
  LoadAutoUpdateBox();
  // The check box is loaded even after a failure, but entry selection needs the first block to
  // have finished.
  if (!dialer_ready) return;
  Guarded([&] {
    SelectEntry();
    RefreshControls(false);
  });
}

void frmMain::LoadAutoUpdateBox() {
  // Nothing stored gives the default "0", which loads as unchecked.
  const std::string stored = services_.settings.GetSetting(kAutoUpdateApplication,
                                                           kAutoUpdateSection, kAutoUpdateKey, "0");
  view_->SetAutoUpdateChecked(StoredStateIsChecked(stored));
}

void frmMain::Unload(int exit_status) {
  view_->CloseWindow();
  services_.application.EndProcess(exit_status);
  std::abort();  // EndProcess does not return
}

void frmMain::SelectEntry() {
  Dialer& dialer = *components_.dialer;
  // The chosen name becomes the dialer's current entry, and its stored details fill the four
  // boxes; RefreshControls(false) then marks them as unedited.
  dialer.SetCurrentEntry(view_->EntryText());
  view_->SetDetailText(DetailField::kPhoneNumber, dialer.PhoneNumber());
  view_->SetDetailText(DetailField::kUserName, dialer.UserName());
  view_->SetDetailText(DetailField::kPassword, dialer.Password());
  view_->SetDetailText(DetailField::kDomain, dialer.Domain());
  RefreshControls(false);
  // The focus moves to the button only on a shown window where the button is usable.
  if (view_->IsVisible() && view_->IsEnabled(FormControl::kAction)) {
    view_->Focus(FormControl::kAction);
  }
}

void frmMain::RefreshControls(std::optional<bool> details_changed) {
  // Without an argument the edited flag keeps its value, as the dialer notifications need.
  if (details_changed) details_changed_ = *details_changed;
  Dialer& dialer = *components_.dialer;
  if (dialer.ConnectionState() == kDialerIdle) {
    for (const FormControl control : kEntryControls) view_->SetEnabled(control, true);
    // Connect is offered only with at least one entry and both user name and password filled.
    const bool ready = dialer.EntryCount() > 0 &&
                       !view_->DetailText(DetailField::kPassword).empty() &&
                       !view_->DetailText(DetailField::kUserName).empty();
    view_->SetEnabled(FormControl::kAction, ready);
    view_->SetActionCaption(kCaptionConnect);
    hang_up_offered_ = false;
  } else {
    for (const FormControl control : kEntryControls) view_->SetEnabled(control, false);
    view_->SetEnabled(FormControl::kAction, true);
    // A line that is neither idle nor connected is being set up, so the button offers Cancel.
    view_->SetActionCaption(dialer.IsConnected() ? kCaptionDisconnect : kCaptionCancel);
    hang_up_offered_ = true;
  }
}

void frmMain::HangUpAfterNotification() {
  Dialer& dialer = *components_.dialer;
  if (open_for_sign_on_ && dialer.IsConnected()) return;
  // Every other case hangs up, the hidden window's included.
  dialer.HangUp();
}

template <typename Body>
void frmMain::Guarded(Body&& body) {
  // Nested guarded calls, such as a notification handled inside another guarded handler, keep only
  // the first error and leave the report to the outermost call.
  ++guard_depth_;
  try {
    body();
  } catch (const RunTimeError& error) {
    if (!pending_error_) pending_error_ = error;
  }
  --guard_depth_;
  if (guard_depth_ == 0 && pending_error_) {
    // Copied and cleared before reporting, so the next guarded call starts with no pending error.
    const RunTimeError error = *pending_error_;
    pending_error_.reset();
    ReportError(error);
  }
}

void frmMain::ReportError(const RunTimeError& error) {
  // The box shows the description followed by the number, for example "... (error 13)".
  ShowExclamation(error.Description() + " (error " + std::to_string(error.Number()) + ")");
}

void frmMain::ShowExclamation(const std::string& prompt) {
  services_.boxes.Show(prompt, MessageButtons::kOk, MessageIcon::kExclamation, kApplicationTitle);
}

void frmMain::OnEntryChosen() {
  Guarded([&] { SelectEntry(); });
}

void frmMain::OnDetailChanged(DetailField) {
  Guarded([&] { RefreshControls(true); });
}

void frmMain::OnDetailFocused(DetailField field) {
  // Selects the whole text, counted in characters, so typing replaces it.
  view_->SelectDetailText(field, 0, CharacterCount(view_->DetailText(field)));
}

void frmMain::OnAutoUpdateClicked() {
  // Stores "1" or "0", which StoredStateIsChecked reads back as checked and unchecked.
  services_.settings.SaveSetting(kAutoUpdateApplication, kAutoUpdateSection, kAutoUpdateKey,
                                 view_->AutoUpdateChecked() ? "1" : "0");
}

void frmMain::OnOptionsClicked() {
  // Enlarging the window uncovers the rows under the status panel, and the new Tab order lets the
  // keyboard reach them.
  view_->SetOuterHeightTwips(kOptionsOuterHeightTwips);
  options_shown_ = true;
  view_->SetTabOrder(TabOrder(options_shown_));
}

void frmMain::OnCloseClicked() {
  // The Close button and the cancel key also close the main module's progress window; closing the
  // window's frame does not.
  services_.main.CloseProgressWindow();
  Unload(kExitClientNotStarted);
}

void frmMain::OnWindowClosing() { Unload(kExitClientNotStarted); }

void frmMain::OnDefaultKey() {
  // The default key acts only when the button itself could be clicked.
  if (view_->IsEnabled(FormControl::kAction)) OnActionClicked();
}

void frmMain::OnCancelKey() { OnCloseClicked(); }

// Each click gets a fresh sequence, so the retry and the flags start anew.
void frmMain::OnActionClicked() { ClickSequence(*this).Run(); }

void frmMain::OnConnect() {
  Guarded([&] {
    view_->SetStatus(kStatusConnected);
    RefreshControls();
  });
}

void frmMain::OnDisconnect() {
  Guarded([&] {
    HangUpAfterNotification();
    view_->SetStatus(kStatusDisconnected);
    RefreshControls();
  });
}

void frmMain::OnError(std::int32_t, const std::string& description) {
  Guarded([&] {
    HangUpAfterNotification();
    ShowExclamation(description);
    // The description is shown in a box and then stays in the status panel.
    view_->SetStatus(description);
    RefreshControls();
  });
}

void frmMain::OnStatus(std::int32_t, const std::string& description) {
  Guarded([&] {
    view_->SetStatus(description);
    RefreshControls();
  });
}

void frmMain::OnTimeout() {
  Guarded([&] {
    HangUpAfterNotification();
    view_->SetStatus(kUnableToConnect + components_.dialer->CurrentEntry());
    RefreshControls();
  });
}

// download_finished becomes true once a download ends by completing, failing or being cancelled,
// and false again while progress is reported.
void frmMain::OnDownloadComplete() { services_.main.State().download_finished = true; }
void frmMain::OnDownloadProgress(std::int32_t) { services_.main.State().download_finished = false; }
void frmMain::OnDownloadError(const std::string&) {
  services_.main.State().download_finished = true;
}
void frmMain::OnDownloadCancelled(std::int32_t) { services_.main.State().download_finished = true; }

}  // namespace kv
