#ifndef KV_PLATFORM_QT_QT_WINDOW_PRELOAD_H_
#define KV_PLATFORM_QT_QT_WINDOW_PRELOAD_H_

#include <QImage>
#include <QString>
#include <thread>

namespace kv {

// Loads what the first window needs before it can be drawn, the system's
// font configuration with the window's own faces, its background picture
// and the program's icon, on a second thread, so that the work overlaps the
// toolkit's own start (loading its display plugin and connecting to the
// display) instead of following it.
//
// Start it before the application object; nothing else may read fonts
// until Picture() or Icon() has returned.
class QtWindowPreload {
 public:
  // `picture`, `icon`: image paths (Qt resource paths work once
  // registered), each read by the reader its suffix names.
  QtWindowPreload(QString picture, QString icon);
  ~QtWindowPreload();
  QtWindowPreload(const QtWindowPreload&) = delete;
  QtWindowPreload& operator=(const QtWindowPreload&) = delete;

  // Waits for the loading to end and hands the picture over (a null image
  // when it could not be read). A second call returns a null image.
  QImage Picture();
  // The same for the icon.
  QImage Icon();

 private:
  void Finish();

  QString picture_path_;
  QString icon_path_;
  QImage picture_;
  QImage icon_;
  std::thread worker_;
};

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_WINDOW_PRELOAD_H_
