#include "platform/qt/qt_window_preload.h"

#include <fontconfig/fontconfig.h>

#include <utility>

#include "platform/qt/qt_fonts.h"

namespace kv {

QtWindowPreload::QtWindowPreload(QString picture) : path_(std::move(picture)) {
  worker_ = std::thread([this] {
    // The toolkit reads the same configuration with its first font; once
    // loaded here, that read finds it in place.
    FcInit();
    GiveDesignFontsToFontConfiguration();
    // Decoded and brought to the depth the screen's pixmaps use, so the
    // window only has to hand it over.
    QImage image(path_);
    if (!image.isNull()) {
      image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                              : QImage::Format_RGB32);
    }
    picture_ = std::move(image);
  });
}

QtWindowPreload::~QtWindowPreload() { Finish(); }

QImage QtWindowPreload::Picture() {
  Finish();
  return std::exchange(picture_, QImage());
}

void QtWindowPreload::Finish() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace kv
