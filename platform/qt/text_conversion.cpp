/*
 * Converts between the core's UTF-8 strings and Qt's UTF-16 strings, and normalises line breaks
 * for display.
 */
#include "platform/qt/text_conversion.h"

namespace kv {

QString ToQt(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

QString ToDisplayText(const std::string& text) {
  QString shown = ToQt(text);
  // CRLF goes first so that a pair gives one line feed: "a\r\nb" becomes "a\nb", not "a\n\nb".
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QChar('\r'), QChar('\n'));
  return shown;
}

}  // namespace kv
