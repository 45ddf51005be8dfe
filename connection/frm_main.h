#ifndef KV_CONNECTION_FRM_MAIN_H_
#define KV_CONNECTION_FRM_MAIN_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/run_time_error.h"
#include "platform/ui/connection_layout.h"
#include "platform/ui/connection_view.h"
#include "platform/dialer.h"
#include "platform/ftp_component.h"
#include "platform/zlib_component.h"

namespace kv {

class AppSettings;
class Application;
class InternetFile;
class MainModule;
class MessageBoxes;
class MessagePump;
class ProcessLauncher;

// Where the check box's state is kept in the per-user settings store.
inline constexpr const char* kAutoUpdateApplication = "ORB NetGlider";
inline constexpr const char* kAutoUpdateSection = "Settings";
inline constexpr const char* kAutoUpdateKey = "AutoUpdate";

// The status panel's and the action button's texts.
inline constexpr const char* kStatusConnected = "Connected";
inline constexpr const char* kStatusDisconnected = kOpeningStatusText;
inline constexpr const char* kStatusDisconnecting = "Disconnecting...";
inline constexpr const char* kStatusChecking = "Checking software versions...";
inline constexpr const char* kStatusUpdating = "Updating KORVANDEL\u2122 software...";
inline constexpr const char* kStatusStarting = "Starting KORVANDEL\u2122...";
inline constexpr const char* kUnableToConnect = "Unable to connect to ";
inline constexpr const char* kCaptionInitial = kOpeningActionCaption;
inline constexpr const char* kCaptionConnect = "&Connect";
inline constexpr const char* kCaptionDisconnect = "&Disconnect";
inline constexpr const char* kCaptionCancel = "Cancel";

// Outer height of the window after Options, in twips.
inline constexpr std::int32_t kOptionsOuterHeightTwips = 5340;

// The services the window uses from the rest of the program.
struct FrmMainServices {
  MainModule& main;
  Application& application;
  MessageBoxes& boxes;
  MessagePump& pump;
  ProcessLauncher& launcher;
  AppSettings& settings;
};

// The four component instances the window owns.
struct FrmMainComponents {
  std::unique_ptr<Dialer> dialer;
  std::unique_ptr<FtpComponent> ftp;
  std::unique_ptr<ZlibComponent> zlib;
};

// The connection window: host of the transfer components and the dial-up
// sign-on form. All of its behaviour lives here; the view only draws.
class frmMain : public ConnectionViewEvents, public DialerEvents {
 public:
  frmMain(FrmMainServices services, std::unique_ptr<ConnectionView> view,
          FrmMainComponents components);
  ~frmMain() override;
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  // The load sequence; run once, hidden. Dialer failures are reported in a
  // message box and leave the window loaded.
  void Load();

  // Shows the window for a person to sign on (the connect program). The
  // window then shows the dialer's real state even on an online machine
  // (the entries, a live connection as connected), and a click hangs up
  // only when the button offered Disconnect or Cancel. The focus starts in
  // the first box to fill.
  void OpenForSignOn();

  // Closes the window; the process ends with `exit_status`.
  [[noreturn]] void Unload(int exit_status);

  // Gives the window its HTTP component (made after the window, because
  // the component's events are hooked to it). Shared ownership only so
  // this header needs no complete type: the window is the one owner.
  void AttachInternetFile(std::shared_ptr<InternetFile> internet_file) {
    internet_file_ = std::move(internet_file);
  }

  ConnectionView& View() { return *view_; }
  FtpComponent& FtpClient() { return *components_.ftp; }
  ZlibComponent& Compressor() { return *components_.zlib; }
  InternetFile& ctlIFile() { return *internet_file_; }

  bool DetailsChanged() const { return details_changed_; }

  // ConnectionViewEvents.
  void OnEntryChosen() override;
  void OnDetailChanged(DetailField field) override;
  void OnDetailFocused(DetailField field) override;
  void OnAutoUpdateClicked() override;
  void OnOptionsClicked() override;
  void OnCloseClicked() override;
  void OnActionClicked() override;
  void OnWindowClosing() override;
  void OnDefaultKey() override;
  void OnCancelKey() override;

  // DialerEvents.
  void OnConnect() override;
  void OnDisconnect() override;
  void OnError(std::int32_t code, const std::string& description) override;
  void OnStatus(std::int32_t status, const std::string& description) override;
  void OnTimeout() override;

  // The HTTP component's events.
  void OnDownloadComplete();
  void OnDownloadProgress(std::int32_t lBytesRead);
  void OnDownloadError(const std::string& sErrorDescription);
  void OnDownloadCancelled(std::int32_t lPosition);

 private:
  class ClickSequence;

  void LoadDialer();
  void SelectEntry();
  void RefreshControls(std::optional<bool> details_changed = std::nullopt);
  // A notification's clean-up after an attempt; the open window leaves a
  // live connection alone.
  void HangUpAfterNotification();
  // Whether a click now may hang up: the hidden window always; the open
  // window only when its button offered Disconnect or Cancel.
  bool ClickMayHangUp() const { return !open_for_sign_on_ || hang_up_offered_; }
  void LoadAutoUpdateBox();
  // Runs `body`; a run-time error inside is reported in a message box once
  // the outermost guarded handler ends, and never ends the process.
  template <typename Body>
  void Guarded(Body&& body);
  void ReportError(const RunTimeError& error);
  void ShowExclamation(const std::string& prompt);

  FrmMainServices services_;
  std::unique_ptr<ConnectionView> view_;
  FrmMainComponents components_;
  std::shared_ptr<InternetFile> internet_file_;
  bool details_changed_ = false;
  bool dialer_loaded_ = false;
  bool open_for_sign_on_ = false;
  bool options_shown_ = false;
  bool hang_up_offered_ = false;
  int guard_depth_ = 0;
  std::optional<RunTimeError> pending_error_;
};

}  // namespace kv

#endif  // KV_CONNECTION_FRM_MAIN_H_
