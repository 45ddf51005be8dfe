#ifndef KV_PLATFORM_UI_PROGRESS_LAYOUT_H_
#define KV_PLATFORM_UI_PROGRESS_LAYOUT_H_

namespace kv {

// The progress window as designed, for every toolkit's view of it. Places
// are in twips from the window's top left corner (15 twips = 1 pixel at
// 96 dots per inch).
struct TwipBox {
  int left;
  int top;
  int width;
  int height;
};

inline constexpr int kTwipsPerInch = 1440;
inline constexpr TwipBox kProgressWindowBox{0, 0, 6900, 4500};
inline constexpr TwipBox kStatusLineBox{3060, 2220, 3465, 390};
inline constexpr TwipBox kCounterLineBox{3060, 2670, 3255, 210};
inline constexpr TwipBox kProgressBarBox{3150, 2910, 3045, 180};
inline constexpr TwipBox kTransferStripBox{0, 4230, 6915, 270};
// The grey rules: one vertical left of the status lines, one horizontal
// between them.
inline constexpr TwipBox kVerticalRuleBox{3000, 2250, 0, 3105 - 2250};
inline constexpr TwipBox kHorizontalRuleBox{3000, 2640, 6330 - 3000, 0};
inline constexpr TwipBox kFirstCaptionBox{3090, 3225, 3105, 435};
inline constexpr TwipBox kSecondCaptionBox{3090, 3690, 2925, 435};

inline constexpr const char* kFirstCaptionText = "Fleet management for every vehicle on the road.";
inline constexpr const char* kSecondCaptionText = "Checking that your software is up to date.";

}  // namespace kv

#endif  // KV_PLATFORM_UI_PROGRESS_LAYOUT_H_
