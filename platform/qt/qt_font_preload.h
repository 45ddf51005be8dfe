#ifndef KV_PLATFORM_QT_QT_FONT_PRELOAD_H_
#define KV_PLATFORM_QT_QT_FONT_PRELOAD_H_

#include <thread>

namespace kv {

// Reads the system's font configuration, with the window's own faces added
// to it, on a second thread, so that the work overlaps the toolkit's own
// start (loading its display plugin and connecting to the display) instead
// of following it. The first window cannot draw its text without it.
//
// Start it before the application object; nothing may read fonts until
// Wait() has returned.
class QtFontPreload {
 public:
  QtFontPreload();
  ~QtFontPreload();
  QtFontPreload(const QtFontPreload&) = delete;
  QtFontPreload& operator=(const QtFontPreload&) = delete;

  // Returns once the configuration is read (at once after the first call).
  void Wait();

 private:
  std::thread worker_;
};

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_FONT_PRELOAD_H_
