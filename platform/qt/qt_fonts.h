#ifndef KV_PLATFORM_QT_QT_FONTS_H_
#define KV_PLATFORM_QT_QT_FONTS_H_

#include <QFont>
#include <QString>

namespace kv {

// The window fonts by their design names ("Tahoma", "MS Sans Serif"):
// the installed face when there is one, else a metric-compatible one
// shipped by the system, else a plain sans serif.
QFont DesignFont(const QString& family, double point_size, bool bold = false);

// Hands the metric-compatible faces to the system's font configuration
// directly, so that Qt finds them with the installed fonts when it first
// reads that configuration and DesignFont need not add them to Qt one by
// one. Call it before Qt reads fonts (any thread, even before the
// application object exists); later, Qt would no longer see them.
void GiveDesignFontsToFontConfiguration();

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_FONTS_H_
