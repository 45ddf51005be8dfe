/*
 * Wraps a build-time picture's pixels in a QImage without copying them.
 */
#include "app/pictures/screen_pictures.h"

namespace kv {

QImage ImageOf(const ScreenPicture& picture) {
  return QImage(picture.pixels, picture.width, picture.height, picture.bytes_per_line,
                picture.format);
}

}  // namespace kv
