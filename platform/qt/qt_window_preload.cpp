#include "platform/qt/qt_window_preload.h"

#include <fontconfig/fontconfig.h>

#include <QFileInfo>
#include <QImageReader>
#include <utility>

#include "platform/qt/qt_fonts.h"

namespace kv {

namespace {

// Decoded by the reader its name asks for, without trying every image
// plugin installed on the machine first (each one a library to load), and
// brought to the depth the screen's pixmaps use, so the window only has to
// hand it over.
QImage ReadAtScreenDepth(const QString& path) {
  QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
  reader.setAutoDetectImageFormat(false);
  QImage image = reader.read();
  if (!image.isNull()) {
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
  }
  return image;
}

}  // namespace

QtWindowPreload::QtWindowPreload(QString picture, QString icon)
    : picture_path_(std::move(picture)), icon_path_(std::move(icon)) {
  worker_ = std::thread([this] {
    // The toolkit reads the same configuration with its first font; once
    // loaded here, that read finds it in place.
    FcInit();
    GiveDesignFontsToFontConfiguration();
    picture_ = ReadAtScreenDepth(picture_path_);
    icon_ = ReadAtScreenDepth(icon_path_);
  });
}

QtWindowPreload::~QtWindowPreload() { Finish(); }

QImage QtWindowPreload::Picture() {
  Finish();
  return std::exchange(picture_, QImage());
}

QImage QtWindowPreload::Icon() {
  Finish();
  return std::exchange(icon_, QImage());
}

void QtWindowPreload::Finish() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace kv
