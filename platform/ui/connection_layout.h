#ifndef KV_PLATFORM_UI_CONNECTION_LAYOUT_H_
#define KV_PLATFORM_UI_CONNECTION_LAYOUT_H_

#include "platform/ui/progress_layout.h"

namespace kv {

// The connection window as designed, for every toolkit's view of it. Places
// are in twips from the client area's top left corner (15 twips = 1 pixel
// at 96 dots per inch).
inline constexpr TwipBox kConnectionClientBox{0, 0, 7125, 3090};
// Docked to the bottom edge across the whole width; only its height is fixed.
inline constexpr int kStatusPanelHeightTwips = 285;

inline constexpr TwipBox kProxyPortBox{3615, 4110, 675, 315};
inline constexpr TwipBox kProxyServerBox{3600, 3780, 3285, 315};
inline constexpr TwipBox kAutoUpdateBox{3600, 1890, 3225, 285};
inline constexpr TwipBox kPhoneNumberBox{3600, 3120, 3285, 315};
inline constexpr TwipBox kDomainBox{3600, 3450, 3285, 315};
inline constexpr TwipBox kPasswordBox{3600, 1560, 3285, 315};
inline constexpr TwipBox kUserNameBox{3600, 1230, 3285, 315};
inline constexpr TwipBox kPhoneEntryBox{3600, 2790, 3285, 315};
inline constexpr TwipBox kProxyPortLabelBox{2730, 4170, 855, 210};
inline constexpr TwipBox kProxyServerLabelBox{2475, 3840, 1095, 210};
inline constexpr TwipBox kActionButtonBox{3570, 2280, 2325, 330};
inline constexpr TwipBox kWelcomeLabelBox{1920, 120, 3195, 465};
inline constexpr TwipBox kIntroLabelBox{2250, 630, 4365, 495};
inline constexpr TwipBox kUserNameLabelBox{2070, 1290, 1500, 255};
inline constexpr TwipBox kPasswordLabelBox{2070, 1620, 1500, 255};
inline constexpr TwipBox kCloseButtonBox{6060, 2280, 795, 330};
inline constexpr TwipBox kOptionsButtonBox{1920, 2280, 1155, 330};
inline constexpr TwipBox kPhoneEntryLabelBox{2070, 2850, 1500, 255};
inline constexpr TwipBox kPhoneNumberLabelBox{2070, 3180, 1500, 210};
inline constexpr TwipBox kDomainLabelBox{2070, 3510, 1500, 210};

inline constexpr const char* kConnectionWindowTitle = "KORVANDEL";
inline constexpr const char* kWelcomeText = "Welcome";
inline constexpr const char* kIntroText =
    "Enter your Member Name and Password in the boxes below to sign on and begin your session.";
inline constexpr const char* kUserNameLabelText = "Member Name:";
inline constexpr const char* kPasswordLabelText = "Password:";
inline constexpr const char* kPhoneEntryLabelText = "Connection:";
inline constexpr const char* kPhoneNumberLabelText = "&Number:";
inline constexpr const char* kDomainLabelText = "&Domain:";
inline constexpr const char* kProxyServerLabelText = "Proxy Server:";
inline constexpr const char* kProxyPortLabelText = "ProxyPort:";
inline constexpr const char* kAutoUpdateText = "Automatically Update My Software";
inline constexpr const char* kCloseText = "Close";
inline constexpr const char* kOptionsText = "Options";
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
inline constexpr FormColour kWelcomeColour{128, 128, 128};
inline constexpr FormColour kFieldLabelColour{0, 0, 96};
inline constexpr FormColour kOptionLabelColour{0, 0, 128};

}  // namespace kv

#endif  // KV_PLATFORM_UI_CONNECTION_LAYOUT_H_
