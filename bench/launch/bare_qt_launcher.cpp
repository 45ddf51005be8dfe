// The yardstick for the launcher's start-up cost: the least a Qt launcher
// must do. It shows a frameless 460 x 300 window with a picture, starts a
// program once the window is up, and quits. "Up" means painted: a window
// that starts its program before its first paint never shows its picture,
// which no launcher may skip.
//
// usage: bench_bare_qt_launcher <picture> <program>
#include <spawn.h>

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPixmap>
#include <QTimer>

#include <functional>
#include <utility>

extern char** environ;

namespace {

// Runs a step once, after the label's first paint has been drawn.
class PaintedLabel : public QLabel {
 public:
  PaintedLabel(std::function<void()> after_first_paint)
      : QLabel(nullptr, Qt::Dialog | Qt::FramelessWindowHint),
        after_first_paint_(std::move(after_first_paint)) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    if (!after_first_paint_) return;
    // Queued, so the painted picture reaches the screen first.
    QTimer::singleShot(0, this, std::exchange(after_first_paint_, nullptr));
  }

 private:
  std::function<void()> after_first_paint_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // The window and the program come before Qt may take options away.
  const QString picture = QString::fromLocal8Bit(argv[1]);
  char* program = argv[2];
  QApplication qt(argc, argv);
  int status = 1;
  PaintedLabel window([&] {
    char* child_argv[] = {program, nullptr};
    pid_t pid = 0;
    status = posix_spawn(&pid, program, nullptr, nullptr, child_argv, environ) == 0 ? 0 : 1;
    QApplication::quit();
  });
  window.setFixedSize(460, 300);
  window.setPixmap(QPixmap(picture));
  window.setScaledContents(true);
  window.show();
  QApplication::exec();
  return status;
}
