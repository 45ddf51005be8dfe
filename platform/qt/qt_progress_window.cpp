#include "platform/qt/qt_progress_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_image_memory.h"
#include "platform/qt/text_conversion.h"
#include "platform/ui/progress_layout.h"

namespace kv {
namespace {

// The window is drawn with palettes and paint handlers rather than style
// sheets: a style sheet costs a parse and a restyle of every widget it
// touches, paid on each start before the window can show.

const QColor kGrey(128, 128, 128);
const QColor kStripFace(212, 208, 200);
const QColor kBarTrough(222, 228, 234);

QRect PixelRect(const TwipBox& box) {
  return QRect(TwipsToPixels(box.left), TwipsToPixels(box.top), TwipsToPixels(box.width),
               TwipsToPixels(box.height));
}

// A rule is one pixel thick across its zero-sized side.
QRect RuleRect(const TwipBox& box) {
  const QRect place = PixelRect(box);
  return QRect(place.topLeft(), QSize(std::max(place.width(), 1), std::max(place.height(), 1)));
}

// A paint of the whole window reads every page of the picture and writes
// every page of the window's backing store: each is mapped in one call
// rather than a page fault per page.
void PopulateForWholePaint(QPainter& painter, const QImage& background) {
  PopulateForReading(background);
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return;
  QPaintDevice* device = engine->paintDevice();
  if (device != nullptr && device->devType() == QInternal::Image) {
    PopulateForWriting(*static_cast<const QImage*>(device));
  }
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

QLabel* MakePanelLine(QWidget* parent, const TwipBox& box, const QFont& font) {
  auto* label = new QLabel(parent);
  label->setGeometry(PixelRect(box));
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* MakeCaption(QWidget* parent, const TwipBox& box, const char* text, const QFont& font) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(PixelRect(box));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  SetTextColour(label, kGrey);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// The status strip along the bottom edge: a raised face with a light top edge.
class StripLine : public QLabel {
 public:
  explicit StripLine(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kStripFace);
    setPalette(palette);
    // Room for the light edge above and a little air before the text.
    setContentsMargins(6, 1, 0, 0);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QLabel::paintEvent(e);
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), Qt::white);
  }
};

// A flat, borderless bar of separate blocks in the highlight colour.
class SegmentedBar : public QProgressBar {
 public:
  explicit SegmentedBar(QWidget* parent) : QProgressBar(parent) {}

 protected:
  void paintEvent(QPaintEvent* /*e*/) override {
    QPainter painter(this);
    painter.fillRect(rect(), kBarTrough);
    const int span = maximum() - minimum();
    if (span <= 0 || value() <= minimum()) return;
    const int filled =
        static_cast<int>(static_cast<long long>(width()) * (value() - minimum()) / span);
    const QColor block = palette().color(QPalette::Highlight);
    // Blocks of 6 pixels, each with a pixel of air on every side.
    constexpr int kPitch = 8;
    for (int x = 0; x < filled; x += kPitch) {
      painter.fillRect(QRect(x + 1, 1, 6, height() - 2), block);
    }
  }
};

}  // namespace

QtProgressWindow::QtProgressWindow(QImage background, const QIcon& icon)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::Tool),
      background_(std::move(background)) {
  setFixedSize(PixelRect(kProgressWindowBox).size());
  setWindowTitle(QString());
  setWindowIcon(icon);
  setModal(true);
  // The picture covers the whole window: a background fill first would be
  // drawn over at once, and it would touch the fresh backing store page by
  // page before the first paint maps it in one call.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, true));

  // One font object for each face the controls share.
  const QFont bold_line = DesignFont(QStringLiteral("Tahoma"), 8.25, true);
  const QFont plain_line = DesignFont(QStringLiteral("Tahoma"), 8.25);

  status_ = MakePanelLine(this, kStatusLineBox, bold_line);
  // The panel is two lines high: longer status texts wrap instead of being cut.
  status_->setWordWrap(true);
  counter_ = MakePanelLine(this, kCounterLineBox, plain_line);

  bar_ = new SegmentedBar(this);
  bar_->setGeometry(PixelRect(kProgressBarBox));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
  bar_->hide();

  strip_ = new StripLine(this);
  strip_->setGeometry(PixelRect(kTransferStripBox));
  strip_->setFont(plain_line);
  strip_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  strip_->setTextFormat(Qt::PlainText);
  strip_->hide();

  MakeCaption(this, kFirstCaptionBox, kFirstCaptionText, plain_line);
  MakeCaption(this, kSecondCaptionBox, kSecondCaptionText, plain_line);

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
  if (e->rect() == rect()) PopulateForWholePaint(painter, background_);
  painter.drawImage(rect(), background_);
  // The fixed dialog border.
  painter.setPen(kGrey);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // The rules beside and between the status lines.
  painter.fillRect(RuleRect(kVerticalRuleBox), kGrey);
  painter.fillRect(RuleRect(kHorizontalRuleBox), kGrey);
  QDialog::paintEvent(e);
}

void QtProgressWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    e->accept();
    Cancel();
    return;
  }
  QDialog::keyPressEvent(e);
}

void QtProgressWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  Cancel();
}

void QtProgressWindow::reject() { Cancel(); }

void QtProgressWindow::Activate() {
  if (on_activate_) on_activate_();
}

void QtProgressWindow::Cancel() {
  if (on_cancel_) on_cancel_();
}

}  // namespace kv
