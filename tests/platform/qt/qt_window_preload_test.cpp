#include "platform/qt/qt_window_preload.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

namespace kv {
namespace {

QString Resource(const char* name) {
  return QString::fromStdString(std::string(std::getenv("KV_SOURCE_DIR")) + "/app/resources/" +
                                name);
}

// The pictures are 16 bits a channel; the preload hands them over at the
// screen's 8 bits, every pixel as the direct read converts it.
TEST(QtWindowPreload, HandsOverThePictureAsReadDirectlyAtScreenDepthAndOnlyOnce) {
  for (const char* name : {"progress_background.png", "korvandel.png"}) {
    QtWindowPreload preload(Resource(name));
    const QImage picture = preload.Picture();
    const QImage direct(Resource(name));
    ASSERT_FALSE(direct.isNull()) << name;
    EXPECT_TRUE(picture.format() == QImage::Format_ARGB32_Premultiplied ||
                picture.format() == QImage::Format_RGB32)
        << name;
    EXPECT_EQ(picture, direct.convertToFormat(picture.format())) << name;
    EXPECT_TRUE(preload.Picture().isNull()) << name;
  }
}

TEST(QtWindowPreload, AnUnreadablePictureIsANullImage) {
  const struct {
    const char* what;
    QString path;
  } cases[] = {
      {"missing file", QStringLiteral("/nonexistent/korvandel/background.png")},
      {"not a picture", Resource("../../CMakeLists.txt")},
      {"empty path", QString()},
  };
  for (const auto& c : cases) {
    QtWindowPreload preload(c.path);
    EXPECT_TRUE(preload.Picture().isNull()) << c.what;
  }
}

TEST(QtWindowPreload, EndsItsWorkWhenDroppedUnasked) {
  // Destroying it before the picture is taken must wait for the thread,
  // not leave it running on a freed object (the sanitizer build sees that).
  for (int i = 0; i < 5; ++i) QtWindowPreload preload(Resource("progress_background.png"));
}

}  // namespace
}  // namespace kv
