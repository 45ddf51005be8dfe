#include "platform/qt/qt_progress_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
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

  QtProgressWindow window_{Resource("progress_background.png"), Resource("korvandel.png")};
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
