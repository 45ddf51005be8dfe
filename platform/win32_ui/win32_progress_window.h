#ifndef KV_PLATFORM_WIN32_UI_WIN32_PROGRESS_WINDOW_H_
#define KV_PLATFORM_WIN32_UI_WIN32_PROGRESS_WINDOW_H_

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

#include "platform/ui/progress_window.h"

namespace kv {

// The progress window in plain Win32: a borderless, centred 460 x 300
// popup (scaled with the screen's DPI) with a background picture, the two
// status lines, a comctl32 progress bar, the status strip, the grey rules
// and the two grey captions. It holds no logic: its first activation and
// the user's wish to cancel are handed to the handlers set by the program.
class Win32ProgressWindow : public ProgressWindow {
 public:
  // Names of a bitmap and an icon in the program's resources; a name that
  // is not found leaves the picture or the icon out.
  Win32ProgressWindow(const std::wstring& background_resource, const std::wstring& icon_resource);
  ~Win32ProgressWindow() override;
  Win32ProgressWindow(const Win32ProgressWindow&) = delete;
  Win32ProgressWindow& operator=(const Win32ProgressWindow&) = delete;

  // Called on each activation, outside the window procedure.
  void SetActivationHandler(std::function<void()> handler) { on_activate_ = std::move(handler); }
  // Called when the user asks to stop: Escape, or closing the window
  // (Alt+F4, the task list). The window stays; the program decides.
  void SetCancelHandler(std::function<void()> handler) { on_cancel_ = std::move(handler); }

  void SetStatusText(const std::string& text) override;
  void SetCounterText(const std::string& text) override;
  void SetTransferText(const std::string& text) override;
  void SetTransferStripVisible(bool visible) override;
  void SetBarValue(std::int32_t value) override;
  void SetBarVisible(bool visible) override;
  // Runs a message loop until Close. An exception out of the activation
  // handler closes the window and comes out of here.
  void ShowModal() override;
  void Close() override;

  // The window (null before it is first needed), for tests and screenshots.
  HWND Window() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Create();
  void SetControlText(HWND control, const std::string& text);
  void Paint();
  int Pixels(int twips) const;

  std::wstring background_resource_;
  std::wstring icon_resource_;
  HWND window_ = nullptr;
  HWND status_ = nullptr;
  HWND counter_ = nullptr;
  HWND bar_ = nullptr;
  HWND strip_ = nullptr;
  HWND first_caption_ = nullptr;
  HWND second_caption_ = nullptr;
  HBITMAP background_ = nullptr;
  HICON icon_ = nullptr;
  HFONT bold_font_ = nullptr;
  HFONT plain_font_ = nullptr;
  HBRUSH strip_brush_ = nullptr;
  int dpi_ = 96;
  bool closed_ = false;
  bool activation_posted_ = false;
  std::function<void()> on_activate_;
  std::function<void()> on_cancel_;
  std::exception_ptr failure_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_UI_WIN32_PROGRESS_WINDOW_H_
