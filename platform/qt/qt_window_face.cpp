#include "platform/qt/qt_window_face.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <utility>

namespace kv {

void DrawFaceText(QPainter& painter, const FaceText& line) {
  if (line.text.isEmpty()) return;
  painter.setFont(line.font);
  painter.setPen(QPen(line.brush, painter.pen().widthF()));
  painter.drawText(line.box, line.flags, line.text);
}

QtWindowFace::QtWindowFace(QImage canvas, std::function<void(QPainter&, const QRect&)> backdrop,
                           std::vector<FaceText> lines)
    : image_(std::move(canvas)) {
  worker_ = std::thread([this, backdrop = std::move(backdrop), lines = std::move(lines)] {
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
