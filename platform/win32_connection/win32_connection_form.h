#ifndef KV_PLATFORM_WIN32_CONNECTION_WIN32_CONNECTION_FORM_H_
#define KV_PLATFORM_WIN32_CONNECTION_WIN32_CONNECTION_FORM_H_

#include <windows.h>

#include <commctrl.h>  // after windows.h, which it builds on

#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/connection_layout.h"
#include "platform/ui/connection_view.h"
#include "platform/ui/progress_layout.h"

namespace kv {

// The connection window's sign-on form in plain Win32: a thin view. Places
// come from the form's twip layout, scaled with the screen's DPI. The
// keyboard (Tab through the ordered controls, Enter, Escape, access keys)
// works through the form's own message loop, RunMessageLoop, or any loop
// that hands each message to PreTranslate first.
class Win32ConnectionForm : public ConnectionView {
 public:
  Win32ConnectionForm();
  ~Win32ConnectionForm() override;
  Win32ConnectionForm(const Win32ConnectionForm&) = delete;
  Win32ConnectionForm& operator=(const Win32ConnectionForm&) = delete;

  // The form's keyboard handling; true when the message was used up.
  bool PreTranslate(MSG& message);
  // Runs messages until WM_QUIT; an exception out of an event handler ends
  // the loop and comes out of here.
  void RunMessageLoop();

  HWND Window() const { return window_; }
  HWND Control(FormControl control) const;
  // Every control by its form name ("cmdAction", "Label3(0)", "txtProxy(1)",
  // "LabelStatus", ...), for tests and screenshots; null for an unknown name.
  HWND ControlNamed(const std::string& name) const;
  int Dpi() const { return dpi_; }
  int Pixels(int twips) const;

  void SetEvents(ConnectionViewEvents* events) override { events_ = events; }
  void AddEntry(const std::string& name) override;
  std::string EntryText() override;
  void SetEntryText(const std::string& text) override;
  std::string DetailText(DetailField field) override;
  void SetDetailText(DetailField field, const std::string& text) override;
  void SelectDetailText(DetailField field, std::int32_t start, std::int32_t length) override;
  void SetStatus(const std::string& text) override;
  bool AutoUpdateChecked() override;
  void SetAutoUpdateChecked(bool checked) override;
  void SetEnabled(FormControl control, bool enabled) override;
  bool IsEnabled(FormControl control) override;
  void SetActionCaption(const std::string& caption) override;
  void SetTabOrder(const std::vector<FormControl>& order) override;
  void Focus(FormControl control) override;
  bool IsVisible() override;
  void Show() override;
  void SetOuterHeightTwips(std::int32_t twips) override;
  void CloseWindow() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR id, DWORD_PTR form);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Create();
  HWND Make(const char* name, const wchar_t* control_class, DWORD style, const TwipBox& box,
            HFONT font, const std::string& text, int id, DWORD ex_style = 0);
  HWND MakeControl(const ConnectionControl& row);
  HWND MakeLabel(const ConnectionControl& row);
  HWND MakeEntryBox(const ConnectionControl& row);
  // One screen font for each of the design's fonts, made on first use.
  HFONT FontFor(const FormFont& design);
  void OnCommand(int id, int code, HWND control);
  void OnEnter();
  bool OnAccessKey(wchar_t key);
  bool TakesFocus(HWND control) const;
  void DockStatusPanel();
  template <typename Call>
  void Report(Call&& call);

  HWND window_ = nullptr;
  int dpi_ = 96;
  ConnectionViewEvents* events_ = nullptr;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::map<std::string, HWND> named_;
  std::map<FormControl, HWND> controls_;
  std::map<DetailField, HWND> details_;
  std::vector<FormControl> order_;
  HWND status_ = nullptr;
  std::vector<std::pair<FormFont, HFONT>> fonts_;
  HBRUSH white_brush_ = nullptr;
  HIMAGELIST options_picture_ = nullptr;
  std::map<HWND, COLORREF> label_colours_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_CONNECTION_WIN32_CONNECTION_FORM_H_
