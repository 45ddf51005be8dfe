#ifndef KV_PLATFORM_QT_QT_PROGRESS_WINDOW_H_
#define KV_PLATFORM_QT_QT_PROGRESS_WINDOW_H_

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <functional>
#include <memory>

#include "platform/ui/progress_window.h"

class QLabel;
class QProgressBar;

namespace kv {

// The progress window: a borderless, centred 460 x 300 dialog with a
// background picture, two status lines, a bar and a status strip. It holds
// no logic: its activation and the user's cancel (Escape, a request to
// close the window) are handed to the handlers set by the program. The
// window never closes itself on a cancel: the program decides when.
class QtProgressWindow : public QDialog, public ProgressWindow {
 public:
  // `background`: the picture filling the window.
  QtProgressWindow(QImage background, const QIcon& icon);
  ~QtProgressWindow() override;

  void SetActivationHandler(std::function<void()> handler) { on_activate_ = std::move(handler); }
  void SetCancelHandler(std::function<void()> handler) { on_cancel_ = std::move(handler); }

  void SetStatusText(const std::string& text) override;
  void SetCounterText(const std::string& text) override;
  void SetTransferText(const std::string& text) override;
  void SetTransferStripVisible(bool visible) override;
  void SetBarValue(std::int32_t value) override;
  void SetBarVisible(bool visible) override;
  void ShowModal() override;
  void Close() override;

  // For tests and screenshots.
  QLabel* StatusLine() const { return status_; }
  QLabel* CounterLine() const { return counter_; }
  QLabel* TransferStrip() const { return strip_; }
  QProgressBar* Bar() const { return bar_; }

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // A dialog's own way out (Escape) asks for the cancel instead.
  void reject() override;

 private:
  void Activate();
  void Cancel();

  QImage background_;
  QLabel* status_;
  QLabel* counter_;
  QLabel* strip_;
  QProgressBar* bar_;
  std::function<void()> on_activate_;
  std::function<void()> on_cancel_;
};

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_PROGRESS_WINDOW_H_
