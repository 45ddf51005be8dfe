// The yardstick for the launcher's start-up cost: the least a Qt launcher
// must do. It shows a frameless 460 x 300 window with a picture, starts a
// program once the window is up, and quits.
//
// usage: bench_bare_qt_launcher <picture> <program>
#include <spawn.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // The window and the program come before Qt may take options away.
  const QString picture = QString::fromLocal8Bit(argv[1]);
  char* program = argv[2];
  QApplication qt(argc, argv);
  QLabel window(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
  window.setFixedSize(460, 300);
  window.setPixmap(QPixmap(picture));
  window.setScaledContents(true);
  window.show();
  int status = 1;
  QTimer::singleShot(0, &window, [&] {
    char* child_argv[] = {program, nullptr};
    pid_t pid = 0;
    status = posix_spawn(&pid, program, nullptr, nullptr, child_argv, environ) == 0 ? 0 : 1;
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
