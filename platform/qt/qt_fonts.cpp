#include "platform/qt/qt_fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <atomic>

namespace kv {
namespace {

// Metric-compatible faces that Debian ships outside the font path.
const char* const kExtraFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};

// Set once the faces went to the font configuration before Qt read it:
// Qt then lists them with the installed fonts.
std::atomic<bool> g_given_to_font_configuration{false};

void LoadExtraFontsOnce() {
  static const bool loaded = [] {
    if (g_given_to_font_configuration.load()) return true;
    for (const char* path : kExtraFontFiles) {
      if (QFile::exists(QString::fromLatin1(path))) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(path));
      }
    }
    return true;
  }();
  (void)loaded;
}

// The design face, else the first installed of its stand-ins, as found in
// the list of installed families (asking Qt whether it has a family would
// run each name through the font configuration's rules). The font names
// that one family rather than the list: a font naming several makes Qt
// sort the system's fallback faces for it when it is first drawn, a cost
// paid before the window shows; with one family, a glyph the face lacks
// still comes from a fallback face, looked up only then.
QString InstalledFamily(const QString& family) {
  const QStringList installed = QFontDatabase::families();
  const QString candidates[] = {family, QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Liberation Sans")};
  for (const QString& candidate : candidates) {
    if (installed.contains(candidate, Qt::CaseInsensitive)) return candidate;
  }
  return family;
}

}  // namespace

void LoadFontConfiguration() {
  FcInit();
  for (const char* path : kExtraFontFiles) {
    FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path));
  }
  g_given_to_font_configuration.store(true);
}

QFont DesignFont(const QString& family, double point_size, bool bold) {
  LoadExtraFontsOnce();
  QFont font(InstalledFamily(family));
  font.setPointSizeF(point_size);
  font.setBold(bold);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace kv
