#ifndef KV_PLATFORM_WIN32_UI_WIN32_HIDDEN_CONNECTION_WINDOW_H_
#define KV_PLATFORM_WIN32_UI_WIN32_HIDDEN_CONNECTION_WINDOW_H_

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/connection_view.h"

namespace kv {

// The connection window as the start-up program needs it: a real top-level
// window that hosts the transfer components and is never shown. Its form
// holds its values without drawing them; the visible sign-on form is not
// part of this program, so Show leaves the window hidden.
class Win32HiddenConnectionWindow : public ConnectionView {
 public:
  Win32HiddenConnectionWindow();
  ~Win32HiddenConnectionWindow() override;
  Win32HiddenConnectionWindow(const Win32HiddenConnectionWindow&) = delete;
  Win32HiddenConnectionWindow& operator=(const Win32HiddenConnectionWindow&) = delete;

  HWND Window() const { return window_; }

  void SetEvents(ConnectionViewEvents* events) override { events_ = events; }
  void AddEntry(const std::string& name) override { entries_.push_back(name); }
  std::string EntryText() override { return entry_text_; }
  void SetEntryText(const std::string& text) override { entry_text_ = text; }
  std::string DetailText(DetailField field) override { return details_[field]; }
  void SetDetailText(DetailField field, const std::string& text) override;
  void SelectDetailText(DetailField, std::int32_t, std::int32_t) override {}
  void SetStatus(const std::string& text) override { status_ = text; }
  bool AutoUpdateChecked() override { return auto_update_; }
  void SetAutoUpdateChecked(bool checked) override { auto_update_ = checked; }
  void SetEnabled(FormControl control, bool enabled) override { enabled_[control] = enabled; }
  bool IsEnabled(FormControl control) override;
  void SetActionCaption(const std::string& caption) override { action_caption_ = caption; }
  void SetTabOrder(const std::vector<FormControl>&) override {}
  void Focus(FormControl) override {}
  bool IsVisible() override { return false; }
  void Show() override {}
  void SetOuterHeightTwips(std::int32_t) override {}
  void CloseWindow() override;

 private:
  HWND window_ = nullptr;
  ConnectionViewEvents* events_ = nullptr;
  std::vector<std::string> entries_;
  std::string entry_text_;
  std::map<DetailField, std::string> details_;
  std::string status_;
  bool auto_update_ = false;
  std::map<FormControl, bool> enabled_;
  std::string action_caption_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_UI_WIN32_HIDDEN_CONNECTION_WINDOW_H_
