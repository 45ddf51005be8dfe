#ifndef KV_PLATFORM_QT_QT_FONTS_H_
#define KV_PLATFORM_QT_QT_FONTS_H_

#include <QFont>
#include <QString>

namespace kv {

// The window fonts by their design names ("Tahoma", "MS Sans Serif"):
// the installed face when there is one, else a metric-compatible one
// shipped by the system, else a plain sans serif.
QFont DesignFont(const QString& family, double point_size, bool bold = false);

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_FONTS_H_
