#include "platform/qt/qt_window_face.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <utility>

#include "platform/qt/qt_image_memory.h"

namespace kv {

void DrawFaceText(QPainter& painter, const FaceText& line) {
  if (line.text.isEmpty()) return;
  painter.setFont(line.font);
  painter.setPen(QPen(line.brush, painter.pen().widthF()));
  painter.drawText(line.box, line.flags, line.text);
}

QtWindowFace::QtWindowFace(Canvas canvas, std::function<void(QPainter&, const QRect&)> backdrop,
                           std::vector<FaceText> lines) {
  worker_ = std::thread([this, canvas, backdrop = std::move(backdrop), lines = std::move(lines)] {
    // Left unfilled: the backdrop covers it.
    image_ = PopulatedImage(canvas.size, canvas.format);
    image_.setDotsPerMeterX(canvas.dots_per_meter_x);
    image_.setDotsPerMeterY(canvas.dots_per_meter_y);
    QPainter painter(&image_);
    backdrop(painter, image_.rect());
    for (const FaceText& line : lines) DrawFaceText(painter, line);
  });
}

QtWindowFace::~QtWindowFace() {
  if (worker_.joinable()) worker_.join();
}

const QImage& QtWindowFace::Image() {
  if (worker_.joinable()) worker_.join();
  return image_;
}

std::optional<QFont> IndependentFont(const QFont& font) {
  // Built from its description rather than copied, so that it has data of
  // its own; Qt's comparison then proves nothing was lost on the way.
  QFont copy;
  if (!copy.fromString(font.toString())) return std::nullopt;
  copy.setFamilies(font.families());
  copy.setHintingPreference(font.hintingPreference());
  copy.setKerning(font.kerning());
  if (!(copy == font) || copy.isCopyOf(font) || copy.isCopyOf(QGuiApplication::font())) {
    return std::nullopt;
  }
  return copy;
}

}  // namespace kv
