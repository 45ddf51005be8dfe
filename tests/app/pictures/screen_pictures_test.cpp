#include "app/pictures/screen_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kv {
namespace {

QString Artwork(const char* name) {
  return QString::fromStdString(std::string(std::getenv("KV_SOURCE_DIR")) + "/app/resources/" +
                                name);
}

// What the program shows is the artwork file itself, every pixel as Qt
// decodes it, in a format an X screen's pixmaps take as it is; the
// background must be opaque, or the window could not hand out its first
// picture ready drawn.
TEST(ScreenPictures, AreTheArtworkFilesPixelForPixelInTheScreensFormatWithoutACopy) {
  const struct {
    const char* file;
    const ScreenPicture& picture;
    QImage::Format format;
  } cases[] = {{"progress_background.png", kProgressBackgroundPicture, QImage::Format_RGB32},
               {"korvandel.png", kProgramIconPicture, QImage::Format_ARGB32_Premultiplied}};
  for (const auto& c : cases) {
    const QImage decoded(Artwork(c.file));
    ASSERT_FALSE(decoded.isNull()) << c.file;
    const QImage shown = ImageOf(c.picture);
    EXPECT_EQ(shown.format(), c.format) << c.file;
    EXPECT_EQ(shown, decoded.convertToFormat(c.format)) << c.file;
    EXPECT_EQ(shown.constBits(), c.picture.pixels) << c.file;
  }
}

}  // namespace
}  // namespace kv
