#ifndef KV_PLATFORM_QT_QT_WINDOW_FACE_H_
#define KV_PLATFORM_QT_QT_WINDOW_FACE_H_

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

class QPainter;

namespace kv {

// One line of text as a window control draws it: the same call draws it on
// the screen and on a window's face, so both give the same pixels.
struct FaceText {
  QRect box;  // in the coordinates of the painter it is drawn with
  int flags = 0;
  QFont font;
  QBrush brush;
  QString text;
};
void DrawFaceText(QPainter& painter, const FaceText& line);

// A window's first picture, drawn on a second thread: the first text a
// window draws costs the font database, a font engine for each face and the
// text's layout and glyphs, and that work overlaps what the GUI thread does
// between asking for the window and painting it (showing it, and whatever
// runs before the first paint) instead of preceding the paint.
//
// Needs the application object. The fonts handed over must not share their
// data with fonts the GUI thread uses (see IndependentFont).
class QtWindowFace {
 public:
  // The picture's size, format and resolution: the window's.
  struct Canvas {
    QSize size;
    QImage::Format format;
    int dots_per_meter_x;
    int dots_per_meter_y;
  };

  // Draws `backdrop(painter, rect)`, which must cover every pixel, and then
  // `lines` on a new picture on a second thread.
  QtWindowFace(Canvas canvas, std::function<void(QPainter&, const QRect&)> backdrop,
               std::vector<FaceText> lines);
  ~QtWindowFace();
  QtWindowFace(const QtWindowFace&) = delete;
  QtWindowFace& operator=(const QtWindowFace&) = delete;

  // Waits for the drawing to end.
  const QImage& Image();

 private:
  QImage image_;
  std::thread worker_;
};

// A copy of `font` that shares nothing with it (Qt fonts share their data
// and cache their engine in it, which two threads may not do at once), or
// nothing when the copy would not equal the original.
std::optional<QFont> IndependentFont(const QFont& font);

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_WINDOW_FACE_H_
