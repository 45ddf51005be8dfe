/*
 * Creates a top-level window that is never shown, on a class whose procedure is DefWindowProcW,
 * and keeps every form value in members; destroying the object destroys the window.
 */
#include "platform/win32_ui/win32_hidden_connection_window.h"

#include "platform/win32_common/window_class.h"

namespace kv {
namespace {

constexpr wchar_t kWindowClass[] = L"KorvandelConnectionWindow";

}  // namespace

Win32HiddenConnectionWindow::Win32HiddenConnectionWindow() {
  EnsureWindowClass({.name = kWindowClass, .procedure = DefWindowProcW});
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"KORVANDEL Connection",
                            WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
}

Win32HiddenConnectionWindow::~Win32HiddenConnectionWindow() { CloseWindow(); }

// Listeners hear of every call here, even one that stores the same text again.
void Win32HiddenConnectionWindow::SetDetailText(DetailField field, const std::string& text) {
  details_[field] = text;
  if (events_ != nullptr) events_->OnDetailChanged(field);
}

// A control never passed to SetEnabled counts as enabled.
bool Win32HiddenConnectionWindow::IsEnabled(FormControl control) {
  const auto found = enabled_.find(control);
  return found == enabled_.end() || found->second;
}

// Clearing the handle turns a second call into a no-op, such as the destructor's after an explicit
// close.
void Win32HiddenConnectionWindow::CloseWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
}

}  // namespace kv
