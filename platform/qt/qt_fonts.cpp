#include "platform/qt/qt_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace kv {
namespace {

// Metric-compatible faces that Debian ships outside the font path.
const char* const kExtraFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};

void LoadExtraFontsOnce() {
  static const bool loaded = [] {
    for (const char* path : kExtraFontFiles) {
      if (QFile::exists(QString::fromLatin1(path))) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(path));
      }
    }
    return true;
  }();
  (void)loaded;
}

}  // namespace

QFont DesignFont(const QString& family, double point_size, bool bold) {
  LoadExtraFontsOnce();
  QFont font(family);
  font.setFamilies({family, QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("Liberation Sans")});
  font.setPointSizeF(point_size);
  font.setBold(bold);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace kv
