// The Win32 sign-on form as a real window on Wine's X display: its places
// at the screen's DPI, its keyboard through its own message handling, and
// the window logic over a fake dial-up service driving it. The logic itself
// is tested with a fake view in tests/connection; this is what the Win32
// view adds.
#include "platform/win32_connection/win32_connection_form.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/frm_main.h"
#include "fakes/fake_app_settings.h"
#include "fakes/recording_view_events.h"
#include "support/connection_form_places.h"
#include "support/win32_test_support.h"
#include "support/window_over_fakes.h"

namespace kv {
namespace {

using win32test::Utf8;
using win32test::WaitUntil;

// A control's place in its parent's client area.
RECT PlaceOf(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return Utf8(text);
}

// Runs this thread's pending messages through the form, as its loop does.
void Pump(Win32ConnectionForm& form) {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (form.PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// A key pressed where the focus is, down and up; the loop's translation
// makes its character, as for a key on the keyboard.
void Press(Win32ConnectionForm& form, UINT key, bool alt = false) {
  HWND focus = GetFocus();
  const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  const LPARAM context = alt ? (1 << 29) : 0;
  PostMessageW(focus, down, key, 1 | context);
  Pump(form);
  PostMessageW(GetFocus(), alt ? WM_SYSKEYUP : WM_KEYUP, key, 0xC0000001 | context);
  Pump(form);
}

void Type(Win32ConnectionForm& form, const std::wstring& text) {
  for (const wchar_t c : text) {
    PostMessageW(GetFocus(), WM_CHAR, c, 1);
    Pump(form);
  }
}

// The name of the control holding the focus (the entry box for its text
// part), "(none)" when no control of the form has it.
std::string FocusName(const Win32ConnectionForm& form) {
  HWND focus = GetFocus();
  for (const ControlPlace& place : kSignOnFormPlaces) {
    HWND control = form.ControlNamed(place.name);
    if (control != nullptr && (control == focus || IsChild(control, focus))) return place.name;
  }
  return "(none)";
}

// Saves what the screen shows of `window` (its frame too, where the system
// draws one) as a 24-bit BMP in the test's build folder, once the window is
// on the screen: its client area's top left corner is white there.
void SaveScreenshot(Win32ConnectionForm& form, const char* file) {
  HWND window = form.Window();
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT outer{};
  GetWindowRect(window, &outer);
  POINT corner{4, 4};
  ClientToScreen(window, &corner);
  HDC screen = GetDC(nullptr);
  EXPECT_TRUE(WaitUntil([&] {
    Pump(form);
    return GetPixel(screen, corner.x, corner.y) == RGB(255, 255, 255);
  })) << file;
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, picture);
  BitBlt(memory, 0, 0, width, height, screen, outer.left, outer.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  GetDIBits(memory, picture, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  const std::string path = std::string(KV_SCREENSHOT_DIR) + "\\" + file;
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  std::fwrite(&header, sizeof header, 1, out);
  std::fwrite(&info, sizeof info, 1, out);
  std::fwrite(pixels.data(), 1, pixels.size(), out);
  std::fclose(out);
}

class Win32ConnectionFormTest : public testing::Test, protected WindowOverFakes {
 protected:
  // A real form driven by the window's logic over a fake dialer with two
  // entries; `configure` may change the dialer before the window loads.
  std::unique_ptr<frmMain> MakeWindow(const std::function<void(FakeDialer&)>& configure = {}) {
    auto view = std::make_unique<Win32ConnectionForm>();
    form_ = view.get();
    auto dialer = TwoEntryDialer(configure);
    dialer_ = dialer.get();
    return LoadWindowOver(std::move(view), std::move(dialer), settings_);
  }

  // Opens the window as the sign-on program does and waits until one of
  // its controls has the keyboard.
  void Open(frmMain& window) {
    window.OpenForSignOn();
    ASSERT_TRUE(WaitUntil([&] {
      Pump(*form_);
      return IsChild(form_->Window(), GetFocus());
    }));
  }

  HWND Named(const char* name) const {
    HWND control = form_->ControlNamed(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // The focus after each of `presses` presses of Tab, starting where it is.
  std::vector<std::string> TabWalk(int presses) {
    std::vector<std::string> seen;
    for (int i = 0; i < presses; ++i) {
      Press(*form_, VK_TAB);
      seen.push_back(FocusName(*form_));
    }
    return seen;
  }

  RECT Client() const {
    RECT client{};
    GetClientRect(form_->Window(), &client);
    return client;
  }

  Win32ConnectionForm* form_ = nullptr;
  FakeDialer* dialer_ = nullptr;
  FakeAppSettings settings_;
};

// ---- Layout ------------------------------------------------------------------

// A control sits at its twip place at the form's DPI; a label sized to its
// text may only have grown to the left, to fit this machine's font.
void ExpectAtPlace(const Win32ConnectionForm& form, const ControlPlace& place, const char* when) {
  HWND control = form.ControlNamed(place.name);
  ASSERT_NE(control, nullptr) << place.name;
  const auto px = [&](int twips) { return MulDiv(twips, form.Dpi(), 1440); };
  const RECT actual = PlaceOf(control);
  const RECT expected{px(place.left), px(place.top), px(place.left) + px(place.width),
                      px(place.top) + px(place.height)};
  EXPECT_EQ(actual.right, expected.right) << place.name << when;
  EXPECT_EQ(actual.top, expected.top) << place.name << when;
  EXPECT_EQ(actual.bottom, expected.bottom) << place.name << when;
  if (place.sized_to_text) {
    EXPECT_LE(actual.left, expected.left) << place.name << when;
  } else {
    EXPECT_EQ(actual.left, expected.left) << place.name << when;
  }
}

TEST_F(Win32ConnectionFormTest, ControlsSitAtTheirScaledPlacesBeforeAndAfterOptions) {
  auto window = MakeWindow();
  Open(*window);
  const int dpi = form_->Dpi();
  const auto px = [&](int twips) { return MulDiv(twips, dpi, 1440); };
  EXPECT_EQ(TextOf(form_->Window()), "KORVANDEL");
  RECT client = Client();
  EXPECT_EQ(client.right, px(7125));
  EXPECT_EQ(client.bottom, px(3090));
  for (const ControlPlace& place : kSignOnFormPlaces) ExpectAtPlace(*form_, place, "");
  const RECT panel = PlaceOf(Named("LabelStatus"));
  EXPECT_EQ(panel.left, 0);
  EXPECT_EQ(panel.right, client.right);
  EXPECT_EQ(panel.bottom, client.bottom);
  EXPECT_EQ(panel.bottom - panel.top, px(285));
  SaveScreenshot(*form_, "windows-connect-opened.bmp");

  // Twice: the second press changes nothing.
  for (int i = 0; i < 2; ++i) {
    SendMessageW(Named("cmdOptions"), BM_CLICK, 0, 0);
    Pump(*form_);
  }
  RECT outer{};
  GetWindowRect(form_->Window(), &outer);
  EXPECT_EQ(outer.bottom - outer.top, px(5340));
  client = Client();
  EXPECT_EQ(client.right, px(7125));
  const RECT docked = PlaceOf(Named("LabelStatus"));
  EXPECT_EQ(docked.bottom, client.bottom) << "the panel stays at the bottom";
  for (const ControlPlace& place : kSignOnFormPlaces) {
    ExpectAtPlace(*form_, place, " after Options");
    EXPECT_LE(PlaceOf(Named(place.name)).bottom, docked.top) << place.name << " in view";
  }
  SaveScreenshot(*form_, "windows-connect-options.bmp");
}

TEST_F(Win32ConnectionFormTest, WhileDialingTheFormShowsTheServicesProgressAndOffersCancel) {
  auto window = MakeWindow();
  Open(*window);
  SendMessageW(Named("cmdOptions"), BM_CLICK, 0, 0);
  Pump(*form_);
  std::vector<std::string> seen_while_dialing;
  bool entry_fields_locked = false;
  dialer_->on_dial = [&] {
    // The service reports its progress while the dial call waits.
    dialer_->state = 1;
    dialer_->events->OnStatus(2, "Dialing 555-0100...");
    Pump(*form_);
    seen_while_dialing = {TextOf(Named("LabelStatus")), TextOf(Named("cmdAction"))};
    entry_fields_locked = !IsWindowEnabled(Named("editPassword")) &&
                          !IsWindowEnabled(Named("comboPhoneEntry")) &&
                          IsWindowEnabled(Named("cmdAction"));
    SaveScreenshot(*form_, "windows-connect-dialing.bmp");
    dialer_->state = kDialerIdle;
    return 5;  // the line was busy: the window stays
  };
  SendMessageW(Named("cmdAction"), BM_CLICK, 0, 0);
  Pump(*form_);
  EXPECT_EQ(seen_while_dialing, (std::vector<std::string>{"Dialing 555-0100...", "Cancel"}));
  EXPECT_TRUE(entry_fields_locked);
  EXPECT_EQ(TextOf(Named("cmdAction")), "&Connect") << "after the failed dial";
  EXPECT_TRUE(IsWindowEnabled(Named("editPassword")));
}

TEST_F(Win32ConnectionFormTest, CaptionsAndFontsAreTheFormsOwn) {
  Win32ConnectionForm form;
  struct Caption {
    const char* name;
    const char* text;
    const char* face;
    int centipoints;
    bool bold;
  };
  const Caption captions[] = {
      {"Label1", "Welcome", "Tahoma", 1800, true},
      {"Label2",
       "Enter your Member Name and Password in the boxes below to sign on and begin your session.",
       "Tahoma", 900, false},
      {"Label3(0)", "Member Name:", "Tahoma", 900, false},
      {"Label3(1)", "Password:", "Tahoma", 900, false},
      {"Label3(2)", "Connection:", "Tahoma", 900, false},
      {"staticNumber", "&Number:", "Tahoma", 900, false},
      {"staticDomain", "&Domain:", "Tahoma", 900, false},
      {"lblProxy(0)", "Proxy Server:", "Tahoma", 900, false},
      {"lblProxy(1)", "ProxyPort:", "Tahoma", 900, false},
      {"chkAutoUpdate", "Automatically Update My Software", "Tahoma", 825, false},
      {"cmdAction", "Connect and Sign On", "Tahoma", 900, false},
      {"cmdClose", "Close", "Tahoma", 900, false},
      {"cmdOptions", "Options", "Tahoma", 900, false},
      {"LabelStatus", "Disconnected", "Tahoma", 900, false},
      {"editUserName", "", "MS Sans Serif", 825, false},
      {"editPassword", "", "MS Sans Serif", 825, false},
      {"comboPhoneEntry", "", "MS Sans Serif", 825, false},
      {"txtProxy(0)", "", "MS Sans Serif", 825, false},
  };
  for (const Caption& c : captions) {
    HWND control = form.ControlNamed(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(TextOf(control), c.text) << c.name;
    LOGFONTW font{};
    auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_NE(GetObjectW(handle, sizeof font, &font), 0) << c.name;
    EXPECT_EQ(Utf8(font.lfFaceName), c.face) << c.name;
    EXPECT_EQ(font.lfHeight, -MulDiv(c.centipoints, form.Dpi(), 7200)) << c.name;
    EXPECT_EQ(font.lfWeight >= FW_BOLD, c.bold) << c.name;
  }
  // The password shows a star for every character.
  EXPECT_EQ(SendMessageW(form.ControlNamed("editPassword"), EM_GETPASSWORDCHAR, 0, 0), L'*');
  // A fixed dialog border: no sizing, no minimise button.
  const LONG_PTR style = GetWindowLongPtrW(form.Window(), GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_NE(style & WS_SYSMENU, 0);
}

TEST_F(Win32ConnectionFormTest, FormIsWhiteAndSoIsTheCheckBox) {
  auto window = MakeWindow();
  Open(*window);
  UpdateWindow(form_->Window());
  Pump(*form_);
  HWND box = Named("chkAutoUpdate");
  RECT place = PlaceOf(box);
  HDC dc = GetDC(form_->Window());
  // The box's right end and its top and bottom rows carry neither the
  // indicator nor the text; the form's own ground left of the labels.
  int other = 0;
  for (int x = place.left + (place.right - place.left) * 3 / 4; x < place.right; ++x) {
    for (const int y : {place.top, place.bottom - 1}) {
      other += GetPixel(dc, x, y) != RGB(255, 255, 255) ? 1 : 0;
    }
  }
  for (int y = place.top; y < place.bottom; ++y) {
    other += GetPixel(dc, place.right - 1, y) != RGB(255, 255, 255) ? 1 : 0;
  }
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
  ReleaseDC(form_->Window(), dc);
  EXPECT_EQ(other, 0) << "pixels of another colour on the check box's edges";
}

// ---- Keyboard ----------------------------------------------------------------

TEST_F(Win32ConnectionFormTest, TabWalksTheVisibleControlsInOrderAndOptionsAddsTheLowerRows) {
  auto window = MakeWindow();
  Open(*window);
  EXPECT_EQ(FocusName(*form_), "editPassword") << "member name and password are filled";
  EXPECT_EQ(TabWalk(6), (std::vector<std::string>{"chkAutoUpdate", "cmdAction", "cmdClose",
                                                  "cmdOptions", "editUserName", "editPassword"}));
  // Shift+Tab walks back: Shift is held in this thread's key state.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  const std::vector<std::string> back = TabWalk(6);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(back, (std::vector<std::string>{"editUserName", "cmdOptions", "cmdClose", "cmdAction",
                                            "chkAutoUpdate", "editPassword"}));

  SendMessageW(Named("cmdOptions"), BM_CLICK, 0, 0);
  Pump(*form_);
  SetFocus(Named("editUserName"));
  EXPECT_EQ(TabWalk(11), (std::vector<std::string>{"editPassword", "editDomain", "editPhoneNumber",
                                                   "txtProxy(0)", "txtProxy(1)", "chkAutoUpdate",
                                                   "cmdAction", "cmdClose", "cmdOptions",
                                                   "comboPhoneEntry", "editUserName"}));
}

TEST_F(Win32ConnectionFormTest, FirstKeystrokesGoIntoTheFirstEmptyBoxAndHiddenRowsTakeNoClick) {
  auto window = MakeWindow([](FakeDialer& dialer) {
    dialer.entries[0].user_name.clear();
    dialer.entries[0].password.clear();
  });
  Open(*window);
  Type(*form_, L"bob");
  Press(*form_, VK_TAB);
  Type(*form_, L"pw");
  EXPECT_EQ(TextOf(Named("editUserName")), "bob");
  EXPECT_EQ(TextOf(Named("editPassword")), "pw");
  EXPECT_TRUE(window->DetailsChanged());
  EXPECT_TRUE(IsWindowEnabled(Named("cmdAction")));

  // A click on a row still below the panel does not take the focus.
  for (const char* hidden : {"editPhoneNumber", "txtProxy(0)", "comboPhoneEntry"}) {
    PostMessageW(Named(hidden), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageW(Named(hidden), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    Pump(*form_);
    EXPECT_EQ(FocusName(*form_), "editPassword") << hidden;
  }
  SendMessageW(Named("cmdOptions"), BM_CLICK, 0, 0);
  Pump(*form_);
  PostMessageW(Named("editPhoneNumber"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  PostMessageW(Named("editPhoneNumber"), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  Pump(*form_);
  EXPECT_EQ(FocusName(*form_), "editPhoneNumber") << "once Options has shown it";
}

TEST_F(Win32ConnectionFormTest, AccessKeysReachTheNumberAndDomainOnlyOnceTheyShow) {
  auto window = MakeWindow();
  Open(*window);
  for (const UINT key : {'N', 'D'}) {
    Press(*form_, key, true);
    EXPECT_EQ(FocusName(*form_), "editPassword") << "before Options";
  }
  SendMessageW(Named("cmdOptions"), BM_CLICK, 0, 0);
  Pump(*form_);
  Press(*form_, 'N', true);
  EXPECT_EQ(FocusName(*form_), "editPhoneNumber");
  Press(*form_, 'D', true);
  EXPECT_EQ(FocusName(*form_), "editDomain");
  // Alt+C presses Connect.
  dialer_->on_dial = [] { return 5; };  // a failed dial keeps the window
  Press(*form_, 'C', true);
  EXPECT_EQ(dialer_->CountCalls("Dial"), 1);
}

TEST_F(Win32ConnectionFormTest, EnterAndEscapeReachTheRightAction) {
  struct Case {
    const char* focus;
    const wchar_t* typed;
    UINT key;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"editPassword", L"", VK_RETURN, {"default key"}},
      {"editUserName", L"", VK_RETURN, {"default key"}},
      {"chkAutoUpdate", L"", VK_RETURN, {"default key"}},
      {"cmdAction", L"", VK_RETURN, {"action"}},
      {"cmdClose", L"", VK_RETURN, {"close"}},
      {"cmdOptions", L"", VK_RETURN, {"options"}},
      {"editPassword", L"", VK_ESCAPE, {"cancel key"}},
      {"cmdAction", L"", VK_ESCAPE, {"cancel key"}},
      {"comboPhoneEntry", L"", VK_ESCAPE, {"cancel key"}},
      // Typing a name in the entry box and pressing Enter runs nothing.
      {"comboPhoneEntry", L"Home", VK_RETURN, {}},
  };
  for (const Case& c : cases) {
    Win32ConnectionForm form;
    form_ = &form;
    RecordingViewEvents events;
    form.AddEntry("Office");
    form.AddEntry("Home");
    form.SetTabOrder({FormControl::kPhoneEntry, FormControl::kUserName, FormControl::kPassword,
                      FormControl::kAutoUpdate, FormControl::kAction, FormControl::kClose,
                      FormControl::kOptions});
    form.Show();
    SetFocus(Named(c.focus));
    Pump(form);
    form.SetEvents(&events);
    Type(form, c.typed);
    events.seen.clear();  // what typing itself reports is another test's matter
    Press(form, c.key);
    EXPECT_EQ(events.seen, c.seen) << c.focus << " key " << c.key;
    form.SetEvents(nullptr);
    form_ = nullptr;
  }
}

TEST_F(Win32ConnectionFormTest, EnterInThePasswordBoxConnectsOnlyWhileConnectIsEnabled) {
  auto window = MakeWindow();
  dialer_->on_dial = [] { return 5; };
  Open(*window);
  EXPECT_NE(GetWindowLongPtrW(Named("cmdAction"), GWL_STYLE) & BS_DEFPUSHBUTTON, 0)
      << "drawn as the default button";
  SetFocus(Named("editPassword"));
  SendMessageW(Named("editPassword"), EM_SETSEL, 0, -1);
  Press(*form_, VK_BACK);
  EXPECT_FALSE(IsWindowEnabled(Named("cmdAction")));
  Press(*form_, VK_RETURN);
  EXPECT_EQ(dialer_->CountCalls("Dial"), 0) << "no password: Enter presses nothing";

  Type(*form_, L"x");
  EXPECT_TRUE(IsWindowEnabled(Named("cmdAction")));
  Press(*form_, VK_RETURN);
  EXPECT_EQ(dialer_->CountCalls("Dial"), 1);
  EXPECT_EQ(boxes_.Prompts(), std::vector<std::string>{"Unable to connect to Office"});
  EXPECT_EQ(dialer_->Find("Office")->password, "x") << "the edited password was sent first";
}

TEST_F(Win32ConnectionFormTest, ChoosingFromTheListLoadsTheEntryAndTypingChoosesNothing) {
  auto window = MakeWindow();
  Open(*window);
  HWND combo = Named("comboPhoneEntry");
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(TextOf(combo), "Office");
  SendMessageW(Named("cmdOptions"), BM_CLICK, 0, 0);
  Pump(*form_);

  SetFocus(combo);
  Pump(*form_);
  SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  Type(*form_, L"Home");
  Press(*form_, VK_RETURN);
  Press(*form_, VK_TAB);
  EXPECT_EQ(FocusName(*form_), "editUserName");
  EXPECT_EQ(dialer_->current, "Office");
  EXPECT_EQ(TextOf(Named("editUserName")), "alice");

  SetFocus(combo);
  Press(*form_, VK_DOWN);  // choosing from the list still works
  EXPECT_EQ(dialer_->current, "Home");
  EXPECT_EQ(TextOf(Named("editUserName")), "bob");
  EXPECT_FALSE(window->DetailsChanged());
}

TEST_F(Win32ConnectionFormTest, DetailBoxesReportChangesOnlyWhenTheTextDiffers) {
  Win32ConnectionForm form;
  RecordingViewEvents events;
  form.SetEvents(&events);
  form.SetDetailText(DetailField::kDomain, "CORP");
  form.SetDetailText(DetailField::kDomain, "CORP");
  form.SetDetailText(DetailField::kDomain, "");
  EXPECT_EQ(events.seen, (std::vector<std::string>{"detail changed", "detail changed"}));
  form.SetDetailText(DetailField::kUserName, "J\u00fcrgen \u2122");
  EXPECT_EQ(form.DetailText(DetailField::kUserName), "J\u00fcrgen \u2122");
  form.SetEvents(nullptr);
}

TEST_F(Win32ConnectionFormTest, TheTitleBarsCloseAsksTheWindowLogic) {
  Win32ConnectionForm form;
  RecordingViewEvents events;
  form.SetEvents(&events);
  SendMessageW(form.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(events.seen, std::vector<std::string>{"window closing"});
  EXPECT_TRUE(IsWindow(form.Window())) << "the logic decides";
  form.CloseWindow();
  EXPECT_FALSE(IsWindow(form.Window()));
  form.SetEvents(nullptr);
}

}  // namespace
}  // namespace kv
