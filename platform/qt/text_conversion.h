#ifndef KV_PLATFORM_QT_TEXT_CONVERSION_H_
#define KV_PLATFORM_QT_TEXT_CONVERSION_H_

#include <QString>
#include <string>

namespace kv {

// The core keeps UTF-8 texts; Qt keeps UTF-16.
QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

// A message text as a view shows it: a lone CR (the program's line break
// in messages) becomes a line feed.
QString ToDisplayText(const std::string& text);

// Twips to pixels at 15 twips per pixel.
constexpr int TwipsToPixels(int twips) { return (twips + 7) / 15; }

}  // namespace kv

#endif  // KV_PLATFORM_QT_TEXT_CONVERSION_H_
