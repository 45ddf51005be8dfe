#ifndef KV_APP_PICTURES_SCREEN_PICTURES_H_
#define KV_APP_PICTURES_SCREEN_PICTURES_H_

#include <QImage>

namespace kv {

// A picture of the program's artwork, decoded when the program was built,
// in the pixel format the screen takes it in.
struct ScreenPicture {
  int width;
  int height;
  qsizetype bytes_per_line;
  QImage::Format format;
  const unsigned char* pixels;
};

// The progress window's background and the program's icon.
extern const ScreenPicture kProgressBackgroundPicture;
extern const ScreenPicture kProgramIconPicture;

// An image over the picture's pixels in the program's own memory: nothing
// is copied or decoded.
QImage ImageOf(const ScreenPicture& picture);

}  // namespace kv

#endif  // KV_APP_PICTURES_SCREEN_PICTURES_H_
