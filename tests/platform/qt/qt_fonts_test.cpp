#include "platform/qt/qt_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>

namespace kv {
namespace {

// The window's faces reach Qt through the font configuration loaded
// before Qt, not through Qt's own list of added fonts.
TEST(DesignFont, AfterTheConfigurationWasLoadedResolvesToTheWindowsFaces) {
  if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")) ||
      !QFile::exists(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"))) {
    GTEST_SKIP() << "the metric-compatible faces are not installed";
  }
  LoadFontConfiguration();
  static int argc = 1;
  static char name[] = "qt_fonts_test";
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
  // A design face that is not installed gives way to the first stand-in
  // that is, not to whatever the system would pick for an unknown name.
  EXPECT_EQ(QFontInfo(DesignFont(QStringLiteral("No Such Design Face"), 8.25)).family(),
            QStringLiteral("Tahoma"));
}

}  // namespace
}  // namespace kv
