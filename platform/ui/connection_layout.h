#ifndef KV_PLATFORM_UI_CONNECTION_LAYOUT_H_
#define KV_PLATFORM_UI_CONNECTION_LAYOUT_H_

#include <optional>

#include "platform/ui/connection_view.h"
#include "platform/ui/progress_layout.h"

namespace kv {

// The connection window as designed, for every toolkit's view of it. Places
// are in twips from the client area's top left corner (15 twips = 1 pixel
// at 96 dots per inch).
inline constexpr TwipBox kConnectionClientBox{0, 0, 7125, 3090};
// Docked to the bottom edge across the whole width; only its height is fixed.
inline constexpr int kStatusPanelHeightTwips = 285;

inline constexpr const char* kConnectionWindowTitle = "KORVANDEL";
// What the status panel and the action button show until the window's
// logic first sets them.
inline constexpr const char* kOpeningStatusText = "Disconnected";
inline constexpr const char* kOpeningActionCaption = "Connect and Sign On";

// Text colours (red, green, blue).
struct FormColour {
  int red;
  int green;
  int blue;
};

struct FormFont {
  const char* family;
  int centipoints;  // 825 is 8.25 points
  bool bold;
};
// The window's own font, which controls without a font of their own use.
inline constexpr FormFont kFormFont{"MS Sans Serif", 825, true};

enum class ControlKind {
  kStatusPanel,  // sunken, centred text, docked to the bottom edge
  kLabel,
  kTextBox,
  kPasswordBox,  // shows "*" for every character
  kEntryBox,     // editable text with a drop-down list of entries
  kCheckBox,
  kButton,
  kDefaultButton,  // the one Enter presses when no other button has the focus
};

enum class TextFit {
  kFixed,      // one line in its place
  kGrowsLeft,  // a wider font on this machine grows it to the left, keeping
               // its right edge by its field; never below its place
  kWraps,      // wraps within its place
};

struct ConnectionControl {
  const char* name;
  ControlKind kind;
  TwipBox box;
  const char* caption;
  FormFont font;
  FormColour colour;   // labels' text; the other kinds use the system's
  bool right_aligned;  // labels
  TextFit fit;         // labels
  // What the window's logic calls it; nothing for the labels and the panel.
  std::optional<FormControl> control;
};

inline constexpr FormFont kSansSerifFont{"MS Sans Serif", 825, false};
inline constexpr FormFont kTahomaFont{"Tahoma", 900, false};
inline constexpr FormFont kSmallTahomaFont{"Tahoma", 825, false};
inline constexpr FormFont kWelcomeFont{"Tahoma", 1800, true};
inline constexpr FormColour kWelcomeColour{128, 128, 128};
inline constexpr FormColour kFieldLabelColour{0, 0, 96};
inline constexpr FormColour kOptionLabelColour{0, 0, 128};
// Not read: the kinds other than labels show the system's text colour.
inline constexpr FormColour kSystemText{0, 0, 0};

// Every control of the window, in Tab order: a label comes just before the
// box its access key moves the focus to. The status panel comes first, so
// that the views that stack controls by this order keep it above the rows it
// covers until Options enlarges the window.
inline constexpr ConnectionControl kConnectionControls[] = {
    // clang-format off
    {"LabelStatus", ControlKind::kStatusPanel,
     {0, 0, kConnectionClientBox.width, kStatusPanelHeightTwips},
     kOpeningStatusText, kTahomaFont, kSystemText, false, TextFit::kFixed, std::nullopt},
    {"Label3(2)", ControlKind::kLabel, {2070, 2850, 1500, 255},
     "Connection:", kTahomaFont, kFieldLabelColour, true, TextFit::kFixed, std::nullopt},
    {"comboPhoneEntry", ControlKind::kEntryBox, {3600, 2790, 3285, 315},
     "", kSansSerifFont, kSystemText, false, TextFit::kFixed, FormControl::kPhoneEntry},
    {"Label3(0)", ControlKind::kLabel, {2070, 1290, 1500, 255},
     "Member Name:", kTahomaFont, kFieldLabelColour, true, TextFit::kFixed, std::nullopt},
    {"editUserName", ControlKind::kTextBox, {3600, 1230, 3285, 315},
     "", kSansSerifFont, kSystemText, false, TextFit::kFixed, FormControl::kUserName},
    {"Label3(1)", ControlKind::kLabel, {2070, 1620, 1500, 255},
     "Password:", kTahomaFont, kFieldLabelColour, true, TextFit::kFixed, std::nullopt},
    {"editPassword", ControlKind::kPasswordBox, {3600, 1560, 3285, 315},
     "", kSansSerifFont, kSystemText, false, TextFit::kFixed, FormControl::kPassword},
    {"staticDomain", ControlKind::kLabel, {2070, 3510, 1500, 210},
     "&Domain:", kTahomaFont, kOptionLabelColour, true, TextFit::kGrowsLeft, std::nullopt},
    {"editDomain", ControlKind::kTextBox, {3600, 3450, 3285, 315},
     "", kSansSerifFont, kSystemText, false, TextFit::kFixed, FormControl::kDomain},
    {"staticNumber", ControlKind::kLabel, {2070, 3180, 1500, 210},
     "&Number:", kTahomaFont, kOptionLabelColour, true, TextFit::kGrowsLeft, std::nullopt},
    {"editPhoneNumber", ControlKind::kTextBox, {3600, 3120, 3285, 315},
     "", kSansSerifFont, kSystemText, false, TextFit::kFixed, FormControl::kPhoneNumber},
    {"lblProxy(0)", ControlKind::kLabel, {2475, 3840, 1095, 210},
     "Proxy Server:", kTahomaFont, kOptionLabelColour, true, TextFit::kGrowsLeft, std::nullopt},
    {"txtProxy(0)", ControlKind::kTextBox, {3600, 3780, 3285, 315},
     "", kSansSerifFont, kSystemText, false, TextFit::kFixed, FormControl::kProxyServer},
    {"lblProxy(1)", ControlKind::kLabel, {2730, 4170, 855, 210},
     "ProxyPort:", kTahomaFont, kOptionLabelColour, true, TextFit::kGrowsLeft, std::nullopt},
    {"txtProxy(1)", ControlKind::kTextBox, {3615, 4110, 675, 315},
     "", kSansSerifFont, kSystemText, false, TextFit::kFixed, FormControl::kProxyPort},
    {"chkAutoUpdate", ControlKind::kCheckBox, {3600, 1890, 3225, 285},
     "Automatically Update My Software", kSmallTahomaFont, kSystemText, false, TextFit::kFixed,
     FormControl::kAutoUpdate},
    {"cmdAction", ControlKind::kDefaultButton, {3570, 2280, 2325, 330},
     kOpeningActionCaption, kTahomaFont, kSystemText, false, TextFit::kFixed,
     FormControl::kAction},
    {"cmdClose", ControlKind::kButton, {6060, 2280, 795, 330},
     "Close", kTahomaFont, kSystemText, false, TextFit::kFixed, FormControl::kClose},
    {"cmdOptions", ControlKind::kButton, {1920, 2280, 1155, 330},
     "Options", kTahomaFont, kSystemText, false, TextFit::kFixed, FormControl::kOptions},
    {"Label1", ControlKind::kLabel, {1920, 120, 3195, 465},
     "Welcome", kWelcomeFont, kWelcomeColour, false, TextFit::kFixed, std::nullopt},
    {"Label2", ControlKind::kLabel, {2250, 630, 4365, 495},
     "Enter your Member Name and Password in the boxes below to sign on and begin your session.",
     kTahomaFont, kWelcomeColour, false, TextFit::kWraps, std::nullopt},
    // clang-format on
};

// The detail box a control is, if it is one.
constexpr std::optional<DetailField> DetailOf(std::optional<FormControl> control) {
  if (!control) return std::nullopt;
  switch (*control) {
    case FormControl::kPhoneNumber:
      return DetailField::kPhoneNumber;
    case FormControl::kUserName:
      return DetailField::kUserName;
    case FormControl::kPassword:
      return DetailField::kPassword;
    case FormControl::kDomain:
      return DetailField::kDomain;
    default:
      return std::nullopt;
  }
}

}  // namespace kv

#endif  // KV_PLATFORM_UI_CONNECTION_LAYOUT_H_
