#include "platform/qt/qt_window_preload.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <cstdlib>
#include <string>

#include "platform/qt/qt_fonts.h"

namespace kv {
namespace {

QString Resource(const char* name) {
  return QString::fromStdString(std::string(std::getenv("KV_SOURCE_DIR")) + "/app/resources/" +
                                name);
}

// The icon is 16 bits a channel, the background 8; the preload hands both
// over at the screen's 8 bits, every pixel as the direct read converts it.
TEST(QtWindowPreload, HandsOverPictureAndIconAsReadDirectlyAtScreenDepthAndOnlyOnce) {
  QtWindowPreload preload(Resource("progress_background.png"), Resource("korvandel.png"));
  const struct {
    const char* name;
    QImage handed_over;
  } cases[] = {{"progress_background.png", preload.Picture()}, {"korvandel.png", preload.Icon()}};
  for (const auto& c : cases) {
    const QImage direct(Resource(c.name));
    ASSERT_FALSE(direct.isNull()) << c.name;
    EXPECT_TRUE(c.handed_over.format() == QImage::Format_ARGB32_Premultiplied ||
                c.handed_over.format() == QImage::Format_RGB32)
        << c.name;
    EXPECT_EQ(c.handed_over, direct.convertToFormat(c.handed_over.format())) << c.name;
  }
  EXPECT_TRUE(preload.Picture().isNull());
  EXPECT_TRUE(preload.Icon().isNull());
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
    QtWindowPreload preload(c.path, c.path);
    EXPECT_TRUE(preload.Picture().isNull()) << c.what;
    EXPECT_TRUE(preload.Icon().isNull()) << c.what;
  }
}

// The window's faces reach Qt through the font configuration the preload
// filled, not through Qt's own list of added fonts.
TEST(QtWindowPreload, TheWindowsFacesAreTheOnesItsFontsResolveTo) {
  if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")) ||
      !QFile::exists(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"))) {
    GTEST_SKIP() << "the metric-compatible faces are not installed";
  }
  QtWindowPreload preload(Resource("korvandel.png"), Resource("korvandel.png"));
  preload.Picture();
  static int argc = 1;
  static char name[] = "qt_window_preload_test";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const struct {
    const char* family;
    bool bold;
  } faces[] = {{"Tahoma", false}, {"Tahoma", true}, {"MS Sans Serif", false}};
  for (const auto& face : faces) {
    const QFontInfo info(DesignFont(QString::fromLatin1(face.family), 8.25, face.bold));
    EXPECT_EQ(info.family(), QString::fromLatin1(face.family)) << face.family;
    EXPECT_EQ(info.bold(), face.bold) << face.family;
  }
}

TEST(QtWindowPreload, EndsItsWorkWhenDroppedUnasked) {
  // Destroying it before the picture is taken must wait for the thread,
  // not leave it running on a freed object (the sanitizer build sees that).
  for (int i = 0; i < 5; ++i) {
    QtWindowPreload preload(Resource("progress_background.png"), Resource("korvandel.png"));
  }
}

}  // namespace
}  // namespace kv
