/*
 * Checks that PopulateForReading and PopulateForWriting leave a drawn image's pixels exactly as
 * they were, and that both accept a null QImage.
 */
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

TEST(PopulateAhead, LeavesThePixelsAsTheyAre) {
  const QImage image = DrawnOn(QImage(460, 300, QImage::Format_RGB32));
  // copy() makes a deep copy, so `before` cannot change along with `image` through shared data.
  const QImage before = image.copy();
  PopulateForReading(image);
  PopulateForWriting(image);
  PopulateForReading(QImage());
  PopulateForWriting(QImage());
  EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace kv
