#include "platform/qt/qt_font_preload.h"

#include <fontconfig/fontconfig.h>

#include "platform/qt/qt_fonts.h"

namespace kv {

QtFontPreload::QtFontPreload() {
  worker_ = std::thread([] {
    // The toolkit reads the same configuration with its first font; once
    // loaded here, that read finds it in place.
    FcInit();
    GiveDesignFontsToFontConfiguration();
  });
}

QtFontPreload::~QtFontPreload() { Wait(); }

void QtFontPreload::Wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace kv
