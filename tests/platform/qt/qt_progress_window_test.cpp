#include "platform/qt/qt_progress_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>

namespace kv {
namespace {

class QtProgressWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "qt_progress_window_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) app_ = new QApplication(argc, argv);
  }

  static QString Resource(const char* name) {
    return QString::fromStdString(std::string(std::getenv("KV_SOURCE_DIR")) + "/app/resources/" +
                                  name);
  }

  QtProgressWindow window_{QImage(Resource("progress_background.png")),
                           QIcon(Resource("korvandel.png"))};
  static inline QApplication* app_ = nullptr;
};

TEST_F(QtProgressWindowTest, PlacesItsControlsWhereTheyWereDesigned) {
  // Twips / 15 = pixels.
  EXPECT_EQ(window_.size(), QSize(460, 300));
  EXPECT_EQ(window_.StatusLine()->geometry(), QRect(204, 148, 231, 26));
  EXPECT_EQ(window_.CounterLine()->geometry(), QRect(204, 178, 217, 14));
  EXPECT_EQ(window_.Bar()->geometry(), QRect(210, 194, 203, 12));
  EXPECT_EQ(window_.TransferStrip()->geometry(), QRect(0, 282, 461, 18));
  EXPECT_TRUE(window_.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(QtProgressWindowTest, StartsWithBarAndStripHiddenAndShowsWhatItIsTold) {
  window_.show();
  EXPECT_FALSE(window_.Bar()->isVisible());
  EXPECT_FALSE(window_.TransferStrip()->isVisible());
  window_.SetStatusText("Your software is being updated with the latest version. Please wait.");
  window_.SetCounterText("Updating file: 1 of 2");
  window_.SetBarVisible(true);
  window_.SetTransferStripVisible(true);
  window_.SetBarValue(25);
  window_.SetTransferText(" Receiving bytes 250 of 1000");
  EXPECT_TRUE(window_.Bar()->isVisible());
  EXPECT_TRUE(window_.TransferStrip()->isVisible());
  EXPECT_EQ(window_.Bar()->value(), 25);
  EXPECT_EQ(window_.CounterLine()->text(), QStringLiteral("Updating file: 1 of 2"));
  EXPECT_EQ(window_.TransferStrip()->text(), QStringLiteral(" Receiving bytes 250 of 1000"));
  // A picture for people to look at, beside the test binary.
  QApplication::processEvents();
  window_.grab().save(QStringLiteral("progress-window.png"));
  EXPECT_TRUE(std::filesystem::exists("progress-window.png"));
}

// The rules and the bar are painted by the window itself, so their places
// are checked on the picture it draws.
TEST_F(QtProgressWindowTest, DrawsTheRulesAndABarOfSeparateBlocksWhereTheyWereDesigned) {
  window_.SetBarVisible(true);
  window_.SetBarValue(50);
  window_.SetTransferStripVisible(true);
  window_.show();
  QApplication::processEvents();
  const QImage picture = window_.grab().toImage();
  const QColor grey(128, 128, 128);
  const QColor trough(222, 228, 234);
  const QColor block = window_.Bar()->palette().color(QPalette::Highlight);
  const QColor strip(212, 208, 200);
  struct Point {
    const char* what;
    int x, y;
    QColor colour;
  };
  const Point points[] = {
      {"vertical rule, top end", 200, 150, grey},
      {"vertical rule, bottom end", 200, 206, grey},
      {"horizontal rule, left end", 200, 176, grey},
      {"horizontal rule, right end", 421, 176, grey},
      {"air above the bar's blocks", 211, 194, trough},
      {"first block", 211, 195, block},
      {"gap after the first block", 217, 195, trough},
      {"second block", 219, 195, block},
      {"last block at one half", 312, 200, block},
      {"beyond one half", 350, 200, trough},
      {"light top edge of the strip", 100, 282, Qt::white},
      {"face of the strip", 300, 290, strip},
  };
  for (const Point& point : points) {
    EXPECT_EQ(picture.pixelColor(point.x, point.y).rgb(), point.colour.rgb()) << point.what;
  }
  // Just outside the rules: the background shows through.
  EXPECT_NE(picture.pixelColor(199, 160).rgb(), grey.rgb());
  EXPECT_NE(picture.pixelColor(200, 207).rgb(), grey.rgb());
  EXPECT_NE(picture.pixelColor(422, 176).rgb(), grey.rgb());
}

// What the window shows on the screen once the screen holds what the
// window draws itself, or at the deadline.
QImage OnScreen(QtProgressWindow& window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  QImage shown;
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::sync();
    shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
  } while (shown != window.grab().toImage().convertToFormat(QImage::Format_RGB32) &&
           std::chrono::steady_clock::now() < deadline);
  return shown;
}

// The first paint reaches the screen through a backing store whose pages
// were mapped ahead, over the picture built into the program: the screen
// must show what the window draws, texts included, then and after a change.
TEST_F(QtProgressWindowTest, TheScreenShowsWhatTheWindowDrawsFromTheFirstPaintOn) {
  window_.SetStatusText("Starting your system. Please wait...");
  window_.show();
  const QImage first = OnScreen(window_);
  EXPECT_EQ(first, window_.grab().toImage().convertToFormat(QImage::Format_RGB32));
  // The status text reaches the screen (not only the background).
  EXPECT_NE(first.copy(window_.StatusLine()->geometry()),
            QImage(Resource("progress_background.png"))
                .convertToFormat(QImage::Format_RGB32)
                .copy(window_.StatusLine()->geometry()));

  window_.SetStatusText("Your software is being updated with the latest version. Please wait.");
  const QImage after = OnScreen(window_);
  EXPECT_NE(after, first);
  EXPECT_EQ(after, window_.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(QtProgressWindowTest, IsCentredOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE(std::abs(window_.geometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(window_.geometry().center().y() - screen.center().y()), 1);
}

TEST_F(QtProgressWindowTest, ActivationHandlerRunsWhenShownModallyAndCloseEndsTheModalLoop) {
  int activations = 0;
  window_.SetActivationHandler([&] {
    ++activations;
    window_.Close();
  });
  QTimer::singleShot(60000, &window_, [this] { window_.Close(); });  // never hang
  window_.ShowModal();
  EXPECT_GE(activations, 1);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The window only reports the user's wish to stop; whether and when it
// closes is the program's to say.
TEST_F(QtProgressWindowTest, EscapeAndACloseRequestCallTheCancelHandlerAndLeaveTheWindowOpen) {
  int cancels = 0;
  window_.SetCancelHandler([&] { ++cancels; });
  window_.show();
  QApplication::processEvents();
  QTest::keyClick(&window_, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(window_.isVisible());
  EXPECT_FALSE(window_.close()) << "the close request is refused";
  EXPECT_EQ(cancels, 2);
  EXPECT_TRUE(window_.isVisible());
  QTest::keyClick(&window_, Qt::Key_A);
  EXPECT_EQ(cancels, 2);
}

TEST_F(QtProgressWindowTest, EscapeDuringTheModalLoopReachesTheHandlerWhichMayEndIt) {
  int cancels = 0;
  window_.SetActivationHandler([&] { QTest::keyClick(&window_, Qt::Key_Escape); });
  window_.SetCancelHandler([&] {
    ++cancels;
    window_.Close();
  });
  QTimer::singleShot(60000, &window_, [this] { window_.Close(); });  // never hang
  window_.ShowModal();
  EXPECT_GE(cancels, 1);
  // Without a handler a cancel does nothing.
  window_.SetCancelHandler({});
  window_.show();
  QTest::keyClick(&window_, Qt::Key_Escape);
  EXPECT_TRUE(window_.isVisible());
}

}  // namespace
}  // namespace kv
