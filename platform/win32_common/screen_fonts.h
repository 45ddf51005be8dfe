#ifndef KV_PLATFORM_WIN32_COMMON_SCREEN_FONTS_H_
#define KV_PLATFORM_WIN32_COMMON_SCREEN_FONTS_H_

#include <windows.h>

namespace kv {

// The screen's dots per inch along `axis` (LOGPIXELSX or LOGPIXELSY); 96
// when the screen does not say.
int ScreenDpi(int axis);

// A font of the windows' design at `dpi`; `centipoints` is the size in
// hundredths of a point (8.25 pt is 825). The caller deletes it.
HFONT MakeScreenFont(const wchar_t* face, int centipoints, bool bold, int dpi);

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_COMMON_SCREEN_FONTS_H_
