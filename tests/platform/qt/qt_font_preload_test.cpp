#include "platform/qt/qt_font_preload.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>

#include "platform/qt/qt_fonts.h"

namespace kv {
namespace {

// The window's faces reach Qt through the font configuration the preload
// filled, not through Qt's own list of added fonts.
TEST(QtFontPreload, TheWindowsFacesAreTheOnesItsFontsResolveTo) {
  if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")) ||
      !QFile::exists(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"))) {
    GTEST_SKIP() << "the metric-compatible faces are not installed";
  }
  QtFontPreload preload;
  preload.Wait();
  static int argc = 1;
  static char name[] = "qt_font_preload_test";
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

TEST(QtFontPreload, EndsItsWorkWhenDroppedUnasked) {
  // Destroying it before it was waited for must wait for the thread, not
  // leave it running (the sanitizer build sees that).
  for (int i = 0; i < 5; ++i) {
    QtFontPreload preload;
  }
}

}  // namespace
}  // namespace kv
