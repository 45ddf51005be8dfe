/*
 * Checks that ToDisplayText turns lone carriage returns and CR-LF pairs into line breaks and keeps
 * UTF-8 text. It also checks that TwipsToPixels divides by fifteen: 6900 gives 460 and 570 gives
 * 38.
 */
#include "platform/qt/text_conversion.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ToDisplayText, ShowsALoneCarriageReturnAsALineBreak) {
  EXPECT_EQ(ToDisplayText("a\r\rb"), QStringLiteral("a\n\nb"));
  EXPECT_EQ(ToDisplayText("a\r\nb"), QStringLiteral("a\nb"));
  EXPECT_EQ(ToDisplayText("KORVANDEL\u2122 - Version Check"),
            QString::fromUtf8("KORVANDEL\u2122 - Version Check"));
}

TEST(TwipsToPixels, UsesFifteenTwipsAPixel) {
  EXPECT_EQ(TwipsToPixels(6900), 460);
  EXPECT_EQ(TwipsToPixels(570), 38);
  EXPECT_EQ(TwipsToPixels(0), 0);
}

}  // namespace
}  // namespace kv
