#include "platform/qt/qt_window_preload.h"

#include <fontconfig/fontconfig.h>

#include <utility>

namespace kv {

QtWindowPreload::QtWindowPreload(QString picture) : path_(std::move(picture)) {
  worker_ = std::thread([this] {
    // The toolkit reads the same configuration with its first font; once
    // loaded here, that read finds it in place.
    FcInit();
    picture_ = QImage(path_);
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
