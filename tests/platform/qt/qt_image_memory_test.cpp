#include "platform/qt/qt_image_memory.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace kv {
namespace {

QImage DrawnOn(QImage image) {
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(10, 20, 30));
  painter.fillRect(QRect(3, 2, 7, 5), QColor(200, 100, 50, 128));
  painter.end();
  return image;
}

// Drawn on, it holds what an ordinary image of its size and format holds,
// for odd widths and formats of every depth the window may use, and its
// pixels outlive it in a copy.
TEST(PopulatedImage, DrawsLikeAnOrdinaryImageAndItsCopiesOutliveIt) {
  const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                    QImage::Format_RGB16, QImage::Format_RGB888};
  for (QImage::Format format : formats) {
    for (const QSize size : {QSize(460, 300), QSize(13, 7), QSize(1, 1)}) {
      QImage copy;
      {
        const QImage populated = DrawnOn(PopulatedImage(size, format));
        ASSERT_EQ(populated.size(), size);
        ASSERT_EQ(populated.format(), format);
        EXPECT_EQ(populated, DrawnOn(QImage(size, format))) << format << " " << size.width();
        copy = populated;
      }
      EXPECT_EQ(copy, DrawnOn(QImage(size, format))) << format << " " << size.width();
    }
  }
  EXPECT_TRUE(PopulatedImage(QSize(0, 5), QImage::Format_RGB32).isNull());
}

TEST(PopulateAhead, LeavesThePixelsAsTheyAre) {
  const QImage image = DrawnOn(QImage(460, 300, QImage::Format_RGB32));
  const QImage before = image.copy();
  PopulateForReading(image);
  PopulateForWriting(image);
  PopulateForReading(QImage());
  PopulateForWriting(QImage());
  EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace kv
