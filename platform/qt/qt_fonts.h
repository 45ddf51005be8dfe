#ifndef KV_PLATFORM_QT_QT_FONTS_H_
#define KV_PLATFORM_QT_QT_FONTS_H_

#include <QFont>
#include <QString>

namespace kv {

// The window fonts by their design names ("Tahoma", "MS Sans Serif"):
// the installed face when there is one, else a metric-compatible one
// shipped by the system, else a plain sans serif.
QFont DesignFont(const QString& family, double point_size, bool bold = false);

// Reads the system's font configuration, which Qt's first font would read,
// and hands it the metric-compatible faces, so that Qt finds them with the
// installed fonts and DesignFont need not add them to Qt one by one. It
// takes a while and needs no application object: call it before Qt reads
// fonts, on any thread (the start runs it beside Qt's own start); later,
// Qt would no longer see the faces.
void LoadFontConfiguration();

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_FONTS_H_
