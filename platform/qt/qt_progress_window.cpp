#include "platform/qt/qt_progress_window.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include "platform/qt/qt_fonts.h"
#include "platform/qt/text_conversion.h"

namespace kv {
namespace {

// Places in twips, as the window was designed (15 twips per pixel).
QRect TwipRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

QLabel* MakePanelLine(QWidget* parent, const QRect& place, const QFont& font) {
  auto* label = new QLabel(parent);
  label->setGeometry(place);
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QFrame* MakeGreyLine(QWidget* parent, const QRect& place) {
  auto* line = new QFrame(parent);
  line->setGeometry(place);
  line->setStyleSheet(QStringLiteral("background-color: rgb(128,128,128); border: none;"));
  return line;
}

QLabel* MakeCaption(QWidget* parent, const QRect& place, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setFont(DesignFont(QStringLiteral("Tahoma"), 8.25));
  label->setStyleSheet(QStringLiteral("color: rgb(128,128,128); background: transparent;"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

QtProgressWindow::QtProgressWindow(const QString& background, const QString& icon)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::Tool), background_(background) {
  setFixedSize(TwipsToPixels(6900), TwipsToPixels(4500));
  setWindowTitle(QString());
  setWindowIcon(QIcon(icon));
  setModal(true);
  setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, true));

  status_ = MakePanelLine(this, TwipRect(3060, 2220, 3465, 390),
                          DesignFont(QStringLiteral("Tahoma"), 8.25, true));
  // The panel is two lines high: longer status texts wrap instead of being cut.
  status_->setWordWrap(true);
  counter_ = MakePanelLine(this, TwipRect(3060, 2670, 3255, 210),
                           DesignFont(QStringLiteral("Tahoma"), 8.25));

  bar_ = new QProgressBar(this);
  bar_->setGeometry(TwipRect(3150, 2910, 3045, 180));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
  bar_->setStyleSheet(QStringLiteral(
      "QProgressBar { border: none; background: rgb(222,228,234); }"
      "QProgressBar::chunk { background-color: palette(highlight); width: 6px; margin: 1px; }"));
  bar_->hide();

  strip_ =
      MakePanelLine(this, TwipRect(0, 4230, 6915, 270), DesignFont(QStringLiteral("Tahoma"), 8.25));
  strip_->setStyleSheet(QStringLiteral(
      "QLabel { background-color: rgb(212,208,200); border-top: 1px solid rgb(255,255,255);"
      " padding-left: 4px; }"));
  strip_->hide();

  // Line1 runs from (3000,2250) to (3000,3105); Line2 from (3000,2640) to (6330,2640).
  MakeGreyLine(this,
               QRect(TwipsToPixels(3000), TwipsToPixels(2250), 1, TwipsToPixels(3105 - 2250)));
  MakeGreyLine(this,
               QRect(TwipsToPixels(3000), TwipsToPixels(2640), TwipsToPixels(6330 - 3000), 1));

  MakeCaption(this, TwipRect(3090, 3225, 3105, 435),
              QStringLiteral("Fleet management for every vehicle on the road."));
  MakeCaption(this, TwipRect(3090, 3690, 2925, 435),
              QStringLiteral("Checking that your software is up to date."));

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.center() - rect().center());
  }
}

QtProgressWindow::~QtProgressWindow() = default;

void QtProgressWindow::SetStatusText(const std::string& text) { status_->setText(ToQt(text)); }
void QtProgressWindow::SetCounterText(const std::string& text) { counter_->setText(ToQt(text)); }
void QtProgressWindow::SetTransferText(const std::string& text) { strip_->setText(ToQt(text)); }
void QtProgressWindow::SetTransferStripVisible(bool visible) { strip_->setVisible(visible); }
void QtProgressWindow::SetBarValue(std::int32_t value) { bar_->setValue(value); }
void QtProgressWindow::SetBarVisible(bool visible) { bar_->setVisible(visible); }

void QtProgressWindow::ShowModal() { exec(); }

void QtProgressWindow::Close() { done(QDialog::Accepted); }

bool QtProgressWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Activate();
  return QDialog::event(e);
}

void QtProgressWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Without a window manager no activation may ever arrive: treat the
  // window's first turn of the event loop after showing as its activation.
  QTimer::singleShot(0, this, [this] { Activate(); });
}

void QtProgressWindow::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  painter.drawPixmap(rect(), background_);
  // The fixed dialog border.
  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  QDialog::paintEvent(e);
}

void QtProgressWindow::Activate() {
  if (on_activate_) on_activate_();
}

}  // namespace kv
