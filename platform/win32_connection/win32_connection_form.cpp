/*
 * Builds the sign-on window from the shared twip layout table and scales every box to pixels at
 * the screen DPI. Create makes the top window, then one child per table row in table order, and
 * fills maps from form control, detail field and form name to handles. WindowProc finds the object
 * in the window's user data and passes messages to Handle. Handle turns commands into calls on the
 * events object through Report, which catches exceptions and ends the loop. Keyboard handling
 * needs each message passed to PreTranslate before dispatch, and SetTabOrder decides which
 * controls take focus and in what order.
 */
#include "platform/win32_connection/win32_connection_form.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string_view>

#include "platform/ui/connection_layout.h"
#include "platform/win32_common/carried_failure.h"
#include "platform/win32_common/screen_fonts.h"
#include "platform/win32_common/wide_text.h"
#include "platform/win32_common/window_class.h"

namespace kv {
namespace {

constexpr wchar_t kWindowClass[] = L"KorvandelConnectionForm";
// Create passes these same styles to both AdjustWindowRectEx and CreateWindowExW, so the outer
// size computed from the client box fits the window that is made.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// Control identities; IDOK and IDCANCEL stay free for the dialog keys.
enum ControlId : int {
  // Identities start at 100, clear of IDOK (1) and IDCANCEL (2), and the rest follow in sequence,
  // so their order here sets each number.
  kIdStatus = 100,
  kIdPhoneEntry,
  kIdUserName,
  kIdPassword,
  kIdDomain,
  kIdPhoneNumber,
  kIdProxyServer,
  kIdProxyPort,
  kIdAutoUpdate,
  kIdAction,
  kIdClose,
  kIdOptions,
  // Every label shares this identity, and OnCommand ignores it.
  kIdLabel,
};

COLORREF Colour(const FormColour& colour) { return RGB(colour.red, colour.green, colour.blue); }

// The status panel is checked first, whether or not its row names a control. Rows without a
// control are labels, and any control not matched below also falls back to kIdLabel.
ControlId IdOf(const ConnectionControl& row) {
  if (row.kind == ControlKind::kStatusPanel) return kIdStatus;
  if (!row.control) return kIdLabel;
  switch (*row.control) {
    case FormControl::kPhoneEntry:
      return kIdPhoneEntry;
    case FormControl::kPhoneNumber:
      return kIdPhoneNumber;
    case FormControl::kUserName:
      return kIdUserName;
    case FormControl::kPassword:
      return kIdPassword;
    case FormControl::kDomain:
      return kIdDomain;
    case FormControl::kAction:
      return kIdAction;
    case FormControl::kAutoUpdate:
      return kIdAutoUpdate;
    case FormControl::kClose:
      return kIdClose;
    case FormControl::kOptions:
      return kIdOptions;
    case FormControl::kProxyServer:
      return kIdProxyServer;
    case FormControl::kProxyPort:
      return kIdProxyPort;
  }
  return kIdLabel;
}

// Designs are equal by family text, size and weight, so rows naming the same design share one
// HFONT through FontFor.
bool SameFont(const FormFont& a, const FormFont& b) {
  return std::string_view(a.family) == b.family && a.centipoints == b.centipoints &&
         a.bold == b.bold;
}

// The letter after the '&' of a caption, upper-cased; 0 when it has none.
wchar_t AccessLetter(const std::wstring& caption) {
  // A doubled '&&' is a literal ampersand and is skipped as a pair, so "Save && &Quit" yields 'Q'.
  // A trailing '&' has no letter after it, and the loop bound stops before it.
  for (std::size_t at = 0; at + 1 < caption.size(); ++at) {
    if (caption[at] != L'&') continue;
    if (caption[at + 1] == L'&') {
      ++at;
      continue;
    }
    return static_cast<wchar_t>(std::towupper(caption[at + 1]));
  }
  return 0;
}

// The caption of the label just before a control in the layout, whose
// access key moves the focus to it; empty when a control has none.
std::string LabelCaptionBefore(FormControl control) {
  // Walks the table in order and remembers the row before. Only a label directly before the
  // control gives a caption, so a control that follows another control has no access key.
  const ConnectionControl* previous = nullptr;
  for (const ConnectionControl& row : kConnectionControls) {
    if (row.control == control) {
      const bool labelled = previous != nullptr && previous->kind == ControlKind::kLabel;
      return labelled ? previous->caption : "";
    }
    previous = &row;
  }
  return "";
}

std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // GetWindowTextW needs room for the terminator, so the buffer is one longer. It is then cut to
  // the count actually copied, and a zero or negative count leaves it empty.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

bool IsButton(HWND control) {
  wchar_t class_name[16] = {};
  // A 16-character buffer holds "Button"; a longer class name is cut short, and so it never
  // matches.
  GetClassNameW(control, class_name, 16);
  return lstrcmpiW(class_name, L"Button") == 0;
}

// The small picture on the Options button: a double chevron pointing down,
// navy on a white ground that the image list masks out.
HIMAGELIST MakeOptionsPicture() {
  constexpr int kWidth = 16;
  constexpr int kHeight = 13;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen rather than the memory DC, which would give a
  // monochrome bitmap. The screen DC is released once both exist.
  HBITMAP picture = CreateCompatibleBitmap(screen, kWidth, kHeight);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old_bitmap = SelectObject(memory, picture);
  RECT all{0, 0, kWidth, kHeight};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 128));
  HGDIOBJ old_pen = SelectObject(memory, pen);
  // Each V is 10 pixels wide and 5 high, and the lower one sits 4 pixels below the upper, so both
  // fit inside the 16 by 13 bitmap.
  const POINT upper[] = {{3, 2}, {8, 7}, {13, 2}};
  const POINT lower[] = {{3, 6}, {8, 11}, {13, 6}};
  Polyline(memory, upper, 3);
  Polyline(memory, lower, 3);
  SelectObject(memory, old_pen);
  DeleteObject(pen);
  // The bitmap is deselected and the memory DC freed before ImageList_AddMasked reads the bitmap.
  SelectObject(memory, old_bitmap);
  DeleteDC(memory);
  HIMAGELIST list = ImageList_Create(kWidth, kHeight, ILC_COLOR24 | ILC_MASK, 1, 0);
  // White pixels become the mask, so only the chevrons show. The bitmap is deleted whether or not
  // the list was made.
  if (list != nullptr) ImageList_AddMasked(list, picture, RGB(255, 255, 255));
  DeleteObject(picture);
  return list;
}

}  // namespace

Win32ConnectionForm::Win32ConnectionForm() { Create(); }

Win32ConnectionForm::~Win32ConnectionForm() {
  // Events are cleared first, so anything sent while the window is destroyed reports nothing.
  // closing_ lets a WM_CLOSE during teardown fall through to default handling.
  events_ = nullptr;
  if (window_ != nullptr && IsWindow(window_)) {
    closing_ = true;
    DestroyWindow(window_);
  }
  // Fonts, the brush and the image list are freed only after the window, since its controls use
  // them until then.
  for (const auto& [design, font] : fonts_) {
    if (font != nullptr) DeleteObject(font);
  }
  if (white_brush_ != nullptr) DeleteObject(white_brush_);
  if (options_picture_ != nullptr) ImageList_Destroy(options_picture_);
}

// MulDiv scales and rounds. For example, with dpi_ 144, a box of kTwipsPerInch twips becomes 144
// pixels and a box of half that becomes 72.
int Win32ConnectionForm::Pixels(int twips) const { return MulDiv(twips, dpi_, kTwipsPerInch); }

HWND Win32ConnectionForm::Make(const char* name, const wchar_t* control_class, DWORD style,
                               const TwipBox& box, HFONT font, const std::string& text, int id,
                               DWORD ex_style) {
  // Children are clipped against their siblings because the status panel overlaps other rows. The
  // identity goes in the menu slot, as child windows expect.
  HWND control = CreateWindowExW(
      ex_style, control_class, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
      Pixels(box.left), Pixels(box.top), Pixels(box.width), Pixels(box.height), window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  // FALSE skips a redraw, since controls are made before the window is shown.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // ControlNamed reads this map; a later row with the same name replaces the earlier handle.
  named_[name] = control;
  return control;
}

void Win32ConnectionForm::Create() {
  EnsureWindowClass({.name = kWindowClass,
                     .procedure = &WindowProc,
                     .common_controls = ICC_STANDARD_CLASSES,
                     .arrow_cursor = true,
                     .background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)),
                     .icon_resource = L"KORVANDEL_ICON"});
  // The DPI is read before any size is computed, since Pixels uses it for the window and for every
  // control.
  dpi_ = ScreenDpi(LOGPIXELSX);

  white_brush_ = CreateSolidBrush(RGB(255, 255, 255));

  // The layout's client box is grown by the frame for these exact styles, so the client area comes
  // out at the layout's size.
  RECT outer{0, 0, Pixels(kConnectionClientBox.width), Pixels(kConnectionClientBox.height)};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);
  window_ = CreateWindowExW(kWindowExStyle, kWindowClass, Widen(kConnectionWindowTitle).c_str(),
                            kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                            outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                            nullptr);
  // The object is stored only after CreateWindowExW returns. Messages sent during creation
  // therefore find no user data, and WindowProc gives them default handling.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(kFormFont)), FALSE);

  // Children are made in the table's Tab order, as the dialog keys walk
  // them in the order they were made, and each lies below those made
  // before it: the status panel, made first, covers the rows below it
  // until Options enlarges the window.
  for (const ConnectionControl& row : kConnectionControls) {
    HWND control = MakeControl(row);
    // Labels have no form control and are left out of controls_. DetailOf picks the rows whose
    // text is one of the detail fields.
    if (row.control) controls_[*row.control] = control;
    if (const std::optional<DetailField> field = DetailOf(row.control)) details_[*field] = control;
  }
  // The panel is placed from the real client size rather than its table box, and is placed again
  // on every WM_SIZE.
  DockStatusPanel();

  // Clicks on a control that takes no focus are dropped; the entry box's
  // text part is a control of its own.
  for (const auto& [control, handle] : controls_) {
    // Subclass id 1 carries this object to ControlProc. Only mapped controls are subclassed, so
    // labels keep their default behaviour.
    SetWindowSubclass(handle, &ControlProc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof parts;
  // The editable combo's text part gets its own clicks, so it is subclassed as well. A failed
  // query leaves it as it is.
  if (GetComboBoxInfo(controls_.at(FormControl::kPhoneEntry), &parts) &&
      parts.hwndItem != nullptr) {
    SetWindowSubclass(parts.hwndItem, &ControlProc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
}

// The form owns every font it makes and deletes them in the destructor. A linear search is enough,
// with one entry per distinct design.
HFONT Win32ConnectionForm::FontFor(const FormFont& design) {
  for (const auto& [made, font] : fonts_) {
    if (SameFont(made, design)) return font;
  }
  HFONT font = MakeScreenFont(Widen(design.family).c_str(), design.centipoints, design.bold, dpi_);
  fonts_.emplace_back(design, font);
  return font;
}

HWND Win32ConnectionForm::MakeControl(const ConnectionControl& row) {
  // Every focusable control starts its own group, so the arrow keys never
  // carry the focus into a control that takes none.
  constexpr DWORD kFocusable = WS_GROUP;
  HFONT font = FontFor(row.font);
  const int id = IdOf(row);
  switch (row.kind) {
    case ControlKind::kStatusPanel:
      // The panel never treats '&' as a prefix and ends long text in an ellipsis. Its handle is
      // kept for SetStatus and DockStatusPanel.
      status_ = Make(row.name, L"STATIC",
                     SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | SS_NOPREFIX | SS_ENDELLIPSIS, row.box,
                     font, row.caption, id);
      return status_;
    case ControlKind::kLabel:
      return MakeLabel(row);
    case ControlKind::kTextBox:
    case ControlKind::kPasswordBox: {
      const bool password = row.kind == ControlKind::kPasswordBox;
      // Text and password boxes start empty, whatever the row's caption.
      HWND box = Make(row.name, L"EDIT", kFocusable | ES_AUTOHSCROLL | (password ? ES_PASSWORD : 0),
                      row.box, font, "", id, WS_EX_CLIENTEDGE);
      // The mask character is set to '*' explicitly rather than left at the control's default.
      if (password) SendMessageW(box, EM_SETPASSWORDCHAR, L'*', 0);
      return box;
    }
    case ControlKind::kEntryBox:
      return MakeEntryBox(row);
    case ControlKind::kCheckBox:
      return Make(row.name, L"BUTTON", kFocusable | BS_AUTOCHECKBOX, row.box, font, row.caption,
                  id);
    case ControlKind::kButton:
    case ControlKind::kDefaultButton: {
      const DWORD style =
          row.kind == ControlKind::kDefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      HWND button = Make(row.name, L"BUTTON", kFocusable | style, row.box, font, row.caption, id);
      // Only the Options button gets the chevron picture, 4 pixels in from its left edge. If the
      // list cannot be made, the button stays text-only.
      if (row.control == FormControl::kOptions) {
        options_picture_ = MakeOptionsPicture();
        if (options_picture_ != nullptr) {
          BUTTON_IMAGELIST picture{options_picture_, {4, 0, 0, 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
          SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&picture));
        }
      }
      return button;
    }
  }
  return nullptr;
}

HWND Win32ConnectionForm::MakeLabel(const ConnectionControl& row) {
  const DWORD align = row.right_aligned ? SS_RIGHT : SS_LEFT;
  // A caption with an '&' keeps prefix handling so its letter is underlined. Other captions get
  // SS_NOPREFIX and show any '&' as written.
  const bool access_key = std::string_view(row.caption).find('&') != std::string_view::npos;
  HFONT font = FontFor(row.font);
  HWND control = Make(row.name, L"STATIC", align | (access_key ? 0 : SS_NOPREFIX), row.box, font,
                      row.caption, kIdLabel);
  // Handle's WM_CTLCOLORSTATIC finds labels through this map and gives them this text colour.
  label_colours_[control] = Colour(row.colour);
  // A label that grows left keeps its right edge. If its caption, measured in its own font, is
  // wider than its box, the box is widened leftwards. For example, a 100-pixel box at left 20
  // holding 130 pixels of text moves to left -10.
  if (row.fit == TextFit::kGrowsLeft) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    RECT needed{0, 0, 0, 0};
    const std::wstring wide = Widen(row.caption);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &needed,
              DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    const int width = Pixels(row.box.width);
    if (needed.right > width) {
      const int right = Pixels(row.box.left) + width;
      SetWindowPos(control, nullptr, right - needed.right, Pixels(row.box.top), needed.right,
                   Pixels(row.box.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return control;
}

HWND Win32ConnectionForm::MakeEntryBox(const ConnectionControl& row) {
  // The drop-down list hangs below the box; the box itself keeps the
  // form's height.
  TwipBox with_list = row.box;
  // A combo's height includes its dropped list, so the window is asked for eight times the row's
  // height. For example, a 300-twip row is made 2400 twips tall.
  with_list.height *= 8;
  HWND combo = Make(row.name, L"COMBOBOX", WS_GROUP | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL,
                    with_list, FontFor(row.font), "", IdOf(row));
  // The box's own height follows from its text height, which is set until
  // the box is as high as the form's other boxes. Steps are measured, not
  // computed: systems differ in what they add to the text height.
  LRESULT text_height = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  // At most three rounds: each round sets the text height, measures the closed box and corrects by
  // the difference. For example, wanting 21 pixels from a 23-pixel box lowers the text height by 2
  // and tries again. CB_ERR or a non-positive height leaves the box as made.
  for (int attempt = 0; attempt < 3 && text_height != CB_ERR && text_height > 0; ++attempt) {
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), text_height);
    RECT place{};
    GetWindowRect(combo, &place);
    const int off_by = Pixels(row.box.height) - (place.bottom - place.top);
    if (off_by == 0) break;
    text_height += off_by;
  }
  return combo;
}

void Win32ConnectionForm::DockStatusPanel() {
  RECT client{};
  GetClientRect(window_, &client);
  // The panel keeps a fixed height and is glued to the bottom edge across the full width, whatever
  // the window's size.
  const int height = Pixels(kStatusPanelHeightTwips);
  SetWindowPos(status_, nullptr, 0, client.bottom - height, client.right, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Win32ConnectionForm::Control(FormControl control) const { return controls_.at(control); }

HWND Win32ConnectionForm::ControlNamed(const std::string& name) const {
  const auto found = named_.find(name);
  return found == named_.end() ? nullptr : found->second;
}

bool Win32ConnectionForm::TakesFocus(HWND control) const {
  // A control takes clicks only if it, or a control it contains such as the combo's text part, is
  // in the current Tab order. Before SetTabOrder, every control refuses clicks.
  for (const FormControl allowed : order_) {
    HWND handle = controls_.at(allowed);
    if (handle == control || IsChild(handle, control)) return true;
  }
  return false;
}

template <typename Call>
void Win32ConnectionForm::Report(Call&& call) {
  // Events arriving before SetEvents, or after the destructor clears the pointer, are dropped.
  if (events_ == nullptr) return;
  // Nothing may leave a window procedure as an exception: it ends the
  // message loop and comes out of RunMessageLoop instead.
  try {
    call(*events_);
  } catch (...) {
    // Only the first exception is kept in failure_. Every failure still posts a quit with exit
    // code 1.
    if (!failure_) failure_ = std::current_exception();
    PostQuitMessage(1);
  }
}

LRESULT CALLBACK Win32ConnectionForm::WindowProc(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
  auto* self = reinterpret_cast<Win32ConnectionForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages arriving before the pointer is stored, or for any other window of this class, get
  // default handling.
  if (self == nullptr || self->window_ != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->Handle(message, wparam, lparam);
}

LRESULT CALLBACK Win32ConnectionForm::ControlProc(HWND control, UINT message, WPARAM wparam,
                                                  LPARAM lparam, UINT_PTR, DWORD_PTR form) {
  auto* self = reinterpret_cast<Win32ConnectionForm*>(form);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // A press on a control outside the Tab order is swallowed, so it neither focuses nor clicks
      // the control.
      if (!self->TakesFocus(control)) return 0;
      break;
    case WM_NCDESTROY:
      // The subclass is removed while the control is being destroyed, as the subclass API
      // requires.
      RemoveWindowSubclass(control, &ControlProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(control, message, wparam, lparam);
}

LRESULT Win32ConnectionForm::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      HWND control = reinterpret_cast<HWND>(lparam);
      HDC dc = reinterpret_cast<HDC>(wparam);
      // Labels draw in their own colour with a transparent background over the white brush.
      const auto label = label_colours_.find(control);
      if (label != label_colours_.end()) {
        SetTextColor(dc, label->second);
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(white_brush_);
      }
      if (control == controls_.at(FormControl::kAutoUpdate)) {
        // White like the form, not the button colour.
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(white_brush_);
      }
      break;
    }
    case WM_SIZE:
      // Every resize, including one from SetOuterHeightTwips, docks the panel again.
      DockStatusPanel();
      break;
    case WM_ACTIVATE:
      // Coming back to the window, the focus returns to the control that
      // had it, not to the window itself.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) {
          // The focused child is stored as a window property. On return, a destroyed or disabled
          // control is skipped and default activation runs instead.
          SetPropW(window_, L"KvLastFocus", focus);
        }
      } else if (HWND last = static_cast<HWND>(GetPropW(window_, L"KvLastFocus"));
                 last != nullptr && IsWindow(last) && IsWindowEnabled(last)) {
        SetFocus(last);
        return 0;
      }
      break;
    case WM_CLOSE:
      // During CloseWindow or the destructor, WM_CLOSE reaches DefWindowProcW. Otherwise the
      // events object is asked, and returning 0 keeps the window.
      if (closing_) break;
      Report([](ConnectionViewEvents& events) { events.OnWindowClosing(); });
      return 0;
    case WM_DESTROY:
      // The stored focus property is removed before the window goes.
      RemovePropW(window_, L"KvLastFocus");
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void Win32ConnectionForm::OnCommand(int id, int code, HWND) {
  // For detail boxes only changes and focus gains are reported; other edit codes are ignored.
  const auto detail = [&](DetailField field) {
    if (code == EN_CHANGE) {
      Report([field](ConnectionViewEvents& events) { events.OnDetailChanged(field); });
    } else if (code == EN_SETFOCUS) {
      Report([field](ConnectionViewEvents& events) { events.OnDetailFocused(field); });
    }
  };
  switch (id) {
    case IDOK:
      // IsDialogMessageW in PreTranslate sends IDOK for Enter and IDCANCEL for Escape.
      OnEnter();
      return;
    case IDCANCEL:
      Report([](ConnectionViewEvents& events) { events.OnCancelKey(); });
      return;
    case kIdPhoneEntry:
      if (code == CBN_SELCHANGE) {
        // The box's text follows the chosen item only after this
        // notification; the window's logic reads it now.
        HWND combo = controls_.at(FormControl::kPhoneEntry);
        const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR) return;
        const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.data()));
        // The text is cut at its terminator, since the reported length can exceed the text.
        text.resize(wcslen(text.c_str()));
        // Setting the box's text before reporting lets EntryText return the chosen item.
        SetWindowTextW(combo, text.c_str());
        Report([](ConnectionViewEvents& events) { events.OnEntryChosen(); });
      }
      return;
    case kIdUserName:
      detail(DetailField::kUserName);
      return;
    case kIdPassword:
      detail(DetailField::kPassword);
      return;
    case kIdDomain:
      detail(DetailField::kDomain);
      return;
    case kIdPhoneNumber:
      detail(DetailField::kPhoneNumber);
      return;
    case kIdAutoUpdate:
      if (code == BN_CLICKED) {
        Report([](ConnectionViewEvents& events) { events.OnAutoUpdateClicked(); });
      }
      return;
    case kIdAction:
      if (code == BN_CLICKED) {
        Report([](ConnectionViewEvents& events) { events.OnActionClicked(); });
      }
      return;
    case kIdClose:
      if (code == BN_CLICKED) {
        Report([](ConnectionViewEvents& events) { events.OnCloseClicked(); });
      }
      return;
    case kIdOptions:
      if (code == BN_CLICKED) {
        Report([](ConnectionViewEvents& events) { events.OnOptionsClicked(); });
      }
      return;
    default:
      return;
  }
}

void Win32ConnectionForm::OnEnter() {
  HWND focus = GetFocus();
  // Enter presses the focused button, as Space does; in the entry box it
  // runs nothing (typing there chooses no entry); anywhere else it is the
  // form's default key.
  if (focus != nullptr && IsButton(focus) && focus != controls_.at(FormControl::kAutoUpdate)) {
    SendMessageW(focus, BM_CLICK, 0, 0);
    return;
  }
  HWND combo = controls_.at(FormControl::kPhoneEntry);
  // When nothing is focused, the default key is reported.
  if (focus == combo || IsChild(combo, focus)) return;
  Report([](ConnectionViewEvents& events) { events.OnDefaultKey(); });
}

bool Win32ConnectionForm::OnAccessKey(wchar_t key) {
  // Letters are compared upper-cased, and controls are tried in Tab order, so the first match
  // wins. A button uses its own caption; any other control uses the label before it in the table.
  // A match on a disabled control is passed over, and a hit clicks a button or focuses anything
  // else. For example, Alt+u with a "&User" label before a box focuses that box.
  const wchar_t letter = static_cast<wchar_t>(std::towupper(key));
  for (const FormControl control : order_) {
    HWND handle = controls_.at(control);
    wchar_t own = 0;
    if (IsButton(handle)) {
      own = AccessLetter(TextOf(handle));
    } else {
      own = AccessLetter(Widen(LabelCaptionBefore(control)));
    }
    if (own == 0 || own != letter || !IsWindowEnabled(handle)) continue;
    if (IsButton(handle)) {
      SendMessageW(handle, BM_CLICK, 0, 0);
    } else {
      SetFocus(handle);
    }
    return true;
  }
  return false;
}

bool Win32ConnectionForm::PreTranslate(MSG& message) {
  if (window_ == nullptr || !IsWindow(window_)) return false;
  // Only messages for the form or its children are handled; all others pass through untouched.
  if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
  switch (message.message) {
    case WM_SYSCHAR:
      // An Alt key with no match returns false and goes on to normal translation.
      return OnAccessKey(static_cast<wchar_t>(message.wParam));
    case WM_CHAR: {
      // A letter typed on a button is that letter's access key; text boxes
      // keep their letters.
      HWND focus = GetFocus();
      if (focus != nullptr && IsButton(focus) &&
          std::iswalpha(static_cast<wint_t>(message.wParam))) {
        OnAccessKey(static_cast<wchar_t>(message.wParam));
        return true;
      }
      return false;
    }
    default:
      // Tab, Shift+Tab, Enter and Escape; the dialog keys' own access-key
      // search is kept out above, as it knows nothing of the Tab order.
      return IsDialogMessageW(window_, &message) != FALSE;
  }
}

void Win32ConnectionForm::RunMessageLoop() {
  MSG message{};
  // The loop stops at WM_QUIT, at a GetMessageW error (-1), or once a handler has failed. failure_
  // is then raised from here.
  while (!failure_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) break;
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  RethrowCarriedFailure(failure_);
}

void Win32ConnectionForm::AddEntry(const std::string& name) {
  // The combo has no CBS_SORT, so entries keep the order in which they were added.
  SendMessageW(controls_.at(FormControl::kPhoneEntry), CB_ADDSTRING, 0,
               reinterpret_cast<LPARAM>(Widen(name).c_str()));
}

std::string Win32ConnectionForm::EntryText() {
  return Narrow(TextOf(controls_.at(FormControl::kPhoneEntry)));
}

void Win32ConnectionForm::SetEntryText(const std::string& text) {
  SetWindowTextW(controls_.at(FormControl::kPhoneEntry), Widen(text).c_str());
}

std::string Win32ConnectionForm::DetailText(DetailField field) {
  return Narrow(TextOf(details_.at(field)));
}

void Win32ConnectionForm::SetDetailText(DetailField field, const std::string& text) {
  // Only a different text is a change, as with typing.
  const std::wstring wide = Widen(text);
  HWND box = details_.at(field);
  // An equal text is left alone, so no EN_CHANGE is raised and no OnDetailChanged is reported.
  if (TextOf(box) == wide) return;
  SetWindowTextW(box, wide.c_str());
}

void Win32ConnectionForm::SelectDetailText(DetailField field, std::int32_t start,
                                           std::int32_t length) {
  // EM_SETSEL takes start and end positions, so the length is added. For example, start 2 and
  // length 3 selects characters 2 to 4.
  SendMessageW(details_.at(field), EM_SETSEL, static_cast<WPARAM>(start),
               static_cast<LPARAM>(start + length));
}

void Win32ConnectionForm::SetStatus(const std::string& text) {
  SetWindowTextW(status_, Widen(text).c_str());
}

bool Win32ConnectionForm::AutoUpdateChecked() {
  // An indeterminate check box counts as unchecked.
  return SendMessageW(controls_.at(FormControl::kAutoUpdate), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32ConnectionForm::SetAutoUpdateChecked(bool checked) {
  SendMessageW(controls_.at(FormControl::kAutoUpdate), BM_SETCHECK,
               checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32ConnectionForm::SetEnabled(FormControl control, bool enabled) {
  EnableWindow(controls_.at(control), enabled ? TRUE : FALSE);
}

bool Win32ConnectionForm::IsEnabled(FormControl control) {
  return IsWindowEnabled(controls_.at(control)) != FALSE;
}

void Win32ConnectionForm::SetActionCaption(const std::string& caption) {
  SetWindowTextW(controls_.at(FormControl::kAction), Widen(caption).c_str());
}

void Win32ConnectionForm::SetTabOrder(const std::vector<FormControl>& order) {
  // TakesFocus and OnAccessKey search this order. Only the controls listed in it get WS_TABSTOP.
  order_ = order;
  for (const auto& [control, handle] : controls_) {
    const bool takes_focus = std::find(order.begin(), order.end(), control) != order.end();
    LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    style = takes_focus ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(handle, GWL_STYLE, style);
  }
  // The Tab key walks the controls in the order they lie among their
  // siblings: put the ordered ones there in this order, below the panel.
  HWND after = status_;
  for (const FormControl control : order) {
    HWND handle = controls_.at(control);
    // Each control is placed just after the previous one in z-order, starting after the status
    // panel. Controls left out of the order keep their places.
    SetWindowPos(handle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = handle;
  }
}

void Win32ConnectionForm::Focus(FormControl control) { SetFocus(controls_.at(control)); }

bool Win32ConnectionForm::IsVisible() { return IsWindowVisible(window_) != FALSE; }

void Win32ConnectionForm::Show() {
  RECT outer{};
  GetWindowRect(window_, &outer);
  RECT work{};
  // The window is centred on the work area, falling back to the whole screen. For example, a
  // 400-pixel window in a work area from 0 to 1280 goes to x 440.
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  UpdateWindow(window_);
}

void Win32ConnectionForm::SetOuterHeightTwips(std::int32_t twips) {
  RECT outer{};
  GetWindowRect(window_, &outer);
  // Only the outer height changes, converted from twips; width and position stay, and the
  // resulting WM_SIZE docks the panel again.
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, Pixels(twips),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32ConnectionForm::CloseWindow() {
  // closing_ is set first so that a WM_CLOSE arriving during destruction is not reported as a
  // close request.
  closing_ = true;
  // window_ keeps the destroyed handle; IsWindow guards later calls here and in the destructor.
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

}  // namespace kv
