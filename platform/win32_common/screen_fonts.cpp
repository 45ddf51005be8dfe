/*
 * Reads the screen's dots per inch and makes fonts whose sizes, given in hundredths of a point,
 * are scaled to it.
 */
#include "platform/win32_common/screen_fonts.h"

namespace kv {

int ScreenDpi(int axis) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, axis);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

HFONT MakeScreenFont(const wchar_t* face, int centipoints, bool bold, int dpi) {
  // 825 centipoints at 96 dpi gives -11; a negative height asks for character height.
  const int height = -MulDiv(centipoints, dpi, 72 * 100);
  return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, face);
}

}  // namespace kv
