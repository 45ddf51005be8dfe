/*
 * Builds the progress window lazily: each setter and ShowModal first calls Create, which loads the
 * picture, icon and fonts, scales the twip layout boxes by the screen DPI and centres the popup.
 * WindowProc binds each window message to the object through GWLP_USERDATA, and Handle paints the
 * picture, colours the static lines and turns activation into a posted private message. ShowModal
 * runs its own GetMessageW loop until Close sets closed_, then passes on any exception the
 * activation handler raised inside that loop. The destructor destroys the window before freeing
 * the GDI objects and the icon.
 */
#include "platform/win32_ui/win32_progress_window.h"

#include <commctrl.h>

#include "platform/ui/progress_layout.h"
#include "platform/win32_common/carried_failure.h"
#include "platform/win32_common/screen_fonts.h"
#include "platform/win32_common/wide_text.h"
#include "platform/win32_common/window_class.h"

namespace kv {
namespace {

constexpr wchar_t kWindowClass[] = L"KorvandelProgressWindow";
// A private message in the WM_APP range, so no system or common-control message shares its number.
constexpr UINT kActivatedMessage = WM_APP + 1;
constexpr COLORREF kGrey = RGB(128, 128, 128);
// Fill of the status strip; strip_brush_ is made in this colour so the control's text background
// and its brush match.
constexpr COLORREF kStripColour = RGB(212, 208, 200);

// The window's lines are 8.25 points.
constexpr int kFontCentipoints = 825;

}  // namespace

// Only stores the resource names; nothing is loaded until Create runs.
Win32ProgressWindow::Win32ProgressWindow(const std::wstring& background_resource,
                                         const std::wstring& icon_resource)
    : background_resource_(background_resource), icon_resource_(icon_resource) {}

// The window and its controls go first, so no control still uses a font or the brush when they are
// deleted; handles never created stay null and are skipped.
Win32ProgressWindow::~Win32ProgressWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(background_), static_cast<HGDIOBJ>(bold_font_),
                         static_cast<HGDIOBJ>(plain_font_), static_cast<HGDIOBJ>(strip_brush_)}) {
    if (object != nullptr) DeleteObject(object);
  }
  if (icon_ != nullptr) DestroyIcon(icon_);
}

// MulDiv multiplies in 64 bits and rounds the result, so large twip values do not overflow; before
// Create reads the screen, dpi_ is 96.
int Win32ProgressWindow::Pixels(int twips) const {
  return MulDiv(twips, dpi_, kTwipsPerInch);
}

void Win32ProgressWindow::Create() {
  // Every call after the window exists returns here.
  if (window_ != nullptr) return;
  EnsureWindowClass({.name = kWindowClass,
                     .procedure = &Win32ProgressWindow::WindowProc,
                     .common_controls = ICC_PROGRESS_CLASS,
                     .arrow_cursor = true});
  // The DPI is read before any size or font below is computed from it.
  dpi_ = ScreenDpi(LOGPIXELSY);

  HINSTANCE instance = GetModuleHandleW(nullptr);
  // LoadImageW gives null for a resource that is not found; Paint then fills the client area with
  // the button-face colour instead.
  background_ = static_cast<HBITMAP>(LoadImageW(instance, background_resource_.c_str(),
                                                IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  icon_ = static_cast<HICON>(LoadImageW(instance, icon_resource_.c_str(), IMAGE_ICON, 0, 0,
                                        LR_DEFAULTSIZE));
  // Both fonts use the same DPI as the layout boxes, so the text scales with them.
  bold_font_ = MakeScreenFont(L"Tahoma", kFontCentipoints, true, dpi_);
  plain_font_ = MakeScreenFont(L"Tahoma", kFontCentipoints, false, dpi_);
  strip_brush_ = CreateSolidBrush(kStripColour);

  const int width = Pixels(kProgressWindowBox.width);
  const int height = Pixels(kProgressWindowBox.height);
  // Centred on the primary screen: a 1920-pixel-wide screen and a 690-pixel window put the left
  // edge at (1920 - 690) / 2 = 615.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // A tool window stays out of the taskbar; no caption, no system menu.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP | WS_CLIPSIBLINGS, left,
                            top, width, height, nullptr, nullptr, instance, this);
  // The same icon handle serves as both the big and the small icon.
  if (icon_ != nullptr) {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  }

  // Makes a child control with its box converted to pixels; WM_SETFONT with FALSE asks for no
  // redraw, since nothing is on screen yet.
  const auto make = [this, instance](const wchar_t* control_class, DWORD style,
                                     const TwipBox& box, HFONT font) {
    HWND control = CreateWindowExW(0, control_class, L"", WS_CHILD | style, Pixels(box.left),
                                   Pixels(box.top), Pixels(box.width), Pixels(box.height),
                                   window_, nullptr, instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
  };
  status_ = make(L"STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kStatusLineBox, bold_font_);
  counter_ = make(L"STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE,
                  kCounterLineBox, plain_font_);
  // The bar and the strip are made without WS_VISIBLE, so they stay hidden until SetBarVisible or
  // SetTransferStripVisible shows them.
  bar_ = make(PROGRESS_CLASSW, 0, kProgressBarBox, plain_font_);
  // A range of 0 to 100, so SetBarValue takes a percentage.
  SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
  strip_ = make(L"STATIC", SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, kTransferStripBox, plain_font_);
  first_caption_ = make(L"STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kFirstCaptionBox,
                        plain_font_);
  second_caption_ = make(L"STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kSecondCaptionBox,
                         plain_font_);
  // The captions are fixed texts, set once here.
  SetControlText(first_caption_, kFirstCaptionText);
  SetControlText(second_caption_, kSecondCaptionText);
}

void Win32ProgressWindow::SetControlText(HWND control, const std::string& text) {
  SetWindowTextW(control, Widen(text).c_str());
  // The transparent lines show the picture behind them: it is drawn again
  // under the new text.
  RECT place{};
  GetWindowRect(control, &place);
  // The RECT is read as two POINTs, its corners, and turned from screen into the parent's client
  // coordinates, so only the part of the picture under this control is invalidated.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
  InvalidateRect(window_, &place, TRUE);
  // The control is invalidated as well, so its text is drawn again over the restored picture.
  InvalidateRect(control, nullptr, TRUE);
}

void Win32ProgressWindow::SetStatusText(const std::string& text) {
  Create();
  SetControlText(status_, text);
}

void Win32ProgressWindow::SetCounterText(const std::string& text) {
  Create();
  SetControlText(counter_, text);
}

// The strip has an opaque background (see WM_CTLCOLORSTATIC), so unlike the other lines it needs
// no repaint of the picture behind it.
void Win32ProgressWindow::SetTransferText(const std::string& text) {
  Create();
  // A leading blank keeps the text off the strip's left edge.
  SetWindowTextW(strip_, Widen(" " + text).c_str());
}

void Win32ProgressWindow::SetTransferStripVisible(bool visible) {
  Create();
  // SW_SHOWNA shows the control without activating anything, so no WM_ACTIVATE and no extra run of
  // the activation handler follow.
  ShowWindow(strip_, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32ProgressWindow::SetBarValue(std::int32_t value) {
  Create();
  SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(value), 0);
}

void Win32ProgressWindow::SetBarVisible(bool visible) {
  Create();
  ShowWindow(bar_, visible ? SW_SHOWNA : SW_HIDE);
}

// Each call clears closed_, so a window closed earlier can run again; the first activation is
// posted only once for the object's whole life.
void Win32ProgressWindow::ShowModal() {
  Create();
  closed_ = false;
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  // Paints at once instead of waiting for WM_PAINT to come up in the queue.
  UpdateWindow(window_);
  // Without a window manager no activation may arrive: the first turn of
  // the loop counts as one.
  if (!activation_posted_) {
    activation_posted_ = true;
    PostMessageW(window_, kActivatedMessage, 0, 0);
  }
  MSG message{};
  while (!closed_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW gives 0 on WM_QUIT and -1 on an error; a quit is posted again so an outer loop
    // also ends, and either way this loop stops.
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The failure stored by Handle is passed on only here, after the loop, so the exception never
  // crosses the window procedure.
  RethrowCarriedFailure(failure_);
}

// Only sets the flag and hides the window; the loop ends when control returns to its test after
// the current message, and the window and controls stay for a later ShowModal.
void Win32ProgressWindow::Close() {
  closed_ = true;
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
}

// The bitmap is stretched with HALFTONE over the whole client area, so a picture of another size
// still fills it; then one grey pen draws both rules and the border.
void Win32ProgressWindow::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window_, &paint);
  RECT client{};
  GetClientRect(window_, &client);
  if (background_ != nullptr) {
    BITMAP picture{};
    GetObjectW(background_, sizeof picture, &picture);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, background_);
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, picture.bmWidth,
               picture.bmHeight, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  }
  HPEN pen = CreatePen(PS_SOLID, 1, kGrey);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  MoveToEx(dc, Pixels(kVerticalRuleBox.left), Pixels(kVerticalRuleBox.top), nullptr);
  LineTo(dc, Pixels(kVerticalRuleBox.left),
         Pixels(kVerticalRuleBox.top + kVerticalRuleBox.height));
  MoveToEx(dc, Pixels(kHorizontalRuleBox.left), Pixels(kHorizontalRuleBox.top), nullptr);
  LineTo(dc, Pixels(kHorizontalRuleBox.left + kHorizontalRuleBox.width),
         Pixels(kHorizontalRuleBox.top));
  // The fixed dialog border.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  // With NULL_BRUSH selected the interior stays unfilled and only the outline is drawn.
  Rectangle(dc, 0, 0, client.right, client.bottom);
  // The old pen is selected back before the pen is deleted, since a GDI object still selected into
  // a DC is not deleted.
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  EndPaint(window_, &paint);
}

LRESULT CALLBACK Win32ProgressWindow::WindowProc(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
  // WM_NCCREATE carries the this pointer given to CreateWindowExW; storing it makes the object
  // reachable for every later message.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32ProgressWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer and go to the
  // default procedure.
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  // Messages arrive before CreateWindowExW has returned the handle.
  if (self->window_ == nullptr) self->window_ = window;
  return self->Handle(message, wparam, lparam);
}

LRESULT Win32ProgressWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the picture covers everything
    case WM_PAINT:
      Paint();
      return 0;
    // Static controls ask their parent for colours: the strip gets an opaque fill in kStripColour,
    // the other lines draw transparently over the picture, with the two captions in grey and the
    // rest in black.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      const HWND control = reinterpret_cast<HWND>(lparam);
      if (control == strip_) {
        SetBkColor(dc, kStripColour);
        SetTextColor(dc, RGB(0, 0, 0));
        // This object owns the brush and frees it in the destructor; returning it hands nothing
        // over.
        return reinterpret_cast<LRESULT>(strip_brush_);
      }
      SetBkMode(dc, TRANSPARENT);
      const bool caption = control == first_caption_ || control == second_caption_;
      SetTextColor(dc, caption ? kGrey : RGB(0, 0, 0));
      // NULL_BRUSH keeps the control from filling its background over the picture.
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    case WM_ACTIVATE:
      // Both WA_ACTIVE and WA_CLICKACTIVE post, so the handler may run again on a later
      // activation.
      if (LOWORD(wparam) != WA_INACTIVE) PostMessageW(window_, kActivatedMessage, 0, 0);
      break;
    case kActivatedMessage:
      // Outside the activation message itself: the handler runs the whole
      // start sequence, with message boxes of its own.
      if (on_activate_ && !closed_) {
        try {
          on_activate_();
        } catch (...) {
          // The exception is stored and the window closed, so ShowModal's loop ends and passes it
          // on; thrown out of here it would cross the system's frames.
          failure_ = std::current_exception();
          Close();
        }
      }
      return 0;
    case WM_KEYDOWN:
      // Escape is consumed even when no cancel handler is set; other keys go to the default
      // procedure.
      if (wparam == VK_ESCAPE) {
        if (on_cancel_) on_cancel_();
        return 0;
      }
      break;
    case WM_CLOSE:
      // Only the program closes this window; the user's close is a cancel.
      if (on_cancel_) on_cancel_();
      return 0;
    default:
      break;
  }
  // WindowProc has set window_ before Handle is first called, so this is the window that got the
  // message.
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace kv
