#ifndef KV_PLATFORM_UI_CONNECTION_VIEW_H_
#define KV_PLATFORM_UI_CONNECTION_VIEW_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// The four detail text boxes of the sign-on form.
enum class DetailField { kPhoneNumber, kUserName, kPassword, kDomain };

// The form's controls that can be enabled or take the keyboard focus.
enum class FormControl {
  kPhoneEntry,   // the dial-up entry combo box
  kPhoneNumber,  // the four detail boxes
  kUserName,
  kPassword,
  kDomain,
  kAction,      // Connect, Disconnect or Cancel
  kAutoUpdate,  // the check box that asks for the update check
  kClose,
  kOptions,  // shows the proxy rows below
  kProxyServer,
  kProxyPort,
};

// What the user (or the program, for text changes) does on the form. The
// view calls these; the window's logic implements them.
class ConnectionViewEvents {
 public:
  virtual ~ConnectionViewEvents() = default;
  // An entry was chosen from the entry box's list (not typed).
  virtual void OnEntryChosen() = 0;
  // A detail box's text changed, whether typed or set by the program.
  virtual void OnDetailChanged(DetailField field) = 0;
  // The focus arrived in a detail box.
  virtual void OnDetailFocused(DetailField field) = 0;
  virtual void OnAutoUpdateClicked() = 0;
  virtual void OnOptionsClicked() = 0;
  virtual void OnCloseClicked() = 0;
  virtual void OnActionClicked() = 0;
  // The window is being closed by other means (its title bar).
  virtual void OnWindowClosing() = 0;
  // Enter was pressed where it presses no button of its own (a text box or
  // the check box). Enter in the entry combo box reports nothing: typing
  // there runs nothing.
  virtual void OnDefaultKey() = 0;
  // Escape was pressed anywhere on the form.
  virtual void OnCancelKey() = 0;
};

// The connection window's form as its logic sees it. Setting a detail
// box's text to a different text reports OnDetailChanged, as typing does.
class ConnectionView {
 public:
  virtual ~ConnectionView() = default;

  virtual void SetEvents(ConnectionViewEvents* events) = 0;

  // The entry box: the list and the editable text.
  virtual void AddEntry(const std::string& name) = 0;
  virtual std::string EntryText() = 0;
  virtual void SetEntryText(const std::string& text) = 0;

  virtual std::string DetailText(DetailField field) = 0;
  virtual void SetDetailText(DetailField field, const std::string& text) = 0;
  virtual void SelectDetailText(DetailField field, std::int32_t start, std::int32_t length) = 0;

  // The status line.
  virtual void SetStatus(const std::string& text) = 0;

  // The update check box.
  virtual bool AutoUpdateChecked() = 0;
  virtual void SetAutoUpdateChecked(bool checked) = 0;

  virtual void SetEnabled(FormControl control, bool enabled) = 0;
  virtual bool IsEnabled(FormControl control) = 0;

  // The action button's caption; it is drawn as the form's default button.
  virtual void SetActionCaption(const std::string& caption) = 0;

  // Keyboard focus. Only the controls in `order` take the focus (by Tab,
  // click or access key), in that order; every other control takes none.
  virtual void SetTabOrder(const std::vector<FormControl>& order) = 0;
  virtual void Focus(FormControl control) = 0;

  // The window as a whole.
  virtual bool IsVisible() = 0;
  virtual void Show() = 0;
  virtual void SetOuterHeightTwips(std::int32_t twips) = 0;
  // Takes the window off the screen (the process is ended right after).
  virtual void CloseWindow() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_UI_CONNECTION_VIEW_H_
