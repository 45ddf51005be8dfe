#include "platform/qt/qt_progress_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_image_memory.h"
#include "platform/qt/qt_window_face.h"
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

// The face is drawn in the format Qt keeps a window's picture in on an X
// display; a window painted into another format draws itself.
constexpr QImage::Format kFaceFormat = QImage::Format_ARGB32_Premultiplied;

QRect PixelRect(const TwipBox& box) {
  return QRect(TwipsToPixels(box.left), TwipsToPixels(box.top), TwipsToPixels(box.width),
               TwipsToPixels(box.height));
}

// A rule is one pixel thick across its zero-sized side.
QRect RuleRect(const TwipBox& box) {
  const QRect place = PixelRect(box);
  return QRect(place.topLeft(), QSize(std::max(place.width(), 1), std::max(place.height(), 1)));
}

// The picture, the border and the rules: everything but the controls.
void DrawBackdrop(QPainter& painter, const QRect& rect, const QImage& background) {
  painter.drawImage(rect, background);
  // The fixed dialog border.
  painter.setPen(kGrey);
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  // The rules beside and between the status lines.
  painter.fillRect(RuleRect(kVerticalRuleBox), kGrey);
  painter.fillRect(RuleRect(kHorizontalRuleBox), kGrey);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

template <typename Label>
Label* MakePanelLine(Label* label, const TwipBox& box, const QFont& font) {
  label->setGeometry(PixelRect(box));
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

template <typename Label>
Label* MakeCaption(Label* label, const TwipBox& box, const char* text, const QFont& font) {
  label->setText(QString::fromUtf8(text));
  label->setGeometry(PixelRect(box));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  SetTextColour(label, kGrey);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

// A label whose text is drawn by DrawFaceText, so that the window's face
// draws it the same way on its thread; while the face shows, the line
// leaves its text to the face.
class QtProgressWindow::TextLine : public QLabel {
 public:
  // `under_face`: set while the face shows; null for a line the face never
  // draws.
  TextLine(QWidget* parent, const bool* under_face) : QLabel(parent), under_face_(under_face) {}

  // The text as this label draws it, in its own coordinates: the places,
  // flags and colour of a label's plain text.
  FaceText Line() const {
    const Qt::LayoutDirection direction =
        text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    int flags =
        static_cast<int>(QStyle::visualAlignment(direction, alignment())) | Qt::TextExpandTabs |
        (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    if (wordWrap()) flags |= Qt::TextWordWrap;
    QStyleOption option;
    option.initFrom(this);
    return {contentsRect(), flags, font(), option.palette.brush(foregroundRole()), text()};
  }

  // The same in the window's coordinates for the face, with a font of its
  // own; nothing when the face could not draw it as the label would (its
  // colour differs with the window's activation, or the font would not copy).
  std::optional<FaceText> LineForFace() const {
    const QPalette::ColorRole role = foregroundRole();
    if (!isEnabled() ||
        palette().brush(QPalette::Active, role) != palette().brush(QPalette::Inactive, role)) {
      return std::nullopt;
    }
    std::optional<QFont> own_font = IndependentFont(font());
    if (!own_font) return std::nullopt;
    FaceText line = Line();
    line.box.translate(pos());
    line.font = *own_font;
    return line;
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    if (under_face_ != nullptr && *under_face_) return;
    QPainter painter(this);
    DrawFaceText(painter, Line());
  }

 private:
  const bool* under_face_;
};

namespace {

// The status strip along the bottom edge: a raised face with a light top edge.
class StripLine : public QtProgressWindow::TextLine {
 public:
  explicit StripLine(QWidget* parent) : TextLine(parent, nullptr) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kStripFace);
    setPalette(palette);
    // Room for the light edge above and a little air before the text.
    setContentsMargins(6, 1, 0, 0);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    TextLine::paintEvent(e);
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
  setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, true));

  // One font object for each face the controls share.
  const QFont bold_line = DesignFont(QStringLiteral("Tahoma"), 8.25, true);
  const QFont plain_line = DesignFont(QStringLiteral("Tahoma"), 8.25);

  TextLine* status = MakePanelLine(new TextLine(this, &face_shows_), kStatusLineBox, bold_line);
  // The panel is two lines high: longer status texts wrap instead of being cut.
  status->setWordWrap(true);
  TextLine* counter = MakePanelLine(new TextLine(this, &face_shows_), kCounterLineBox, plain_line);
  status_ = status;
  counter_ = counter;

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

  lines_ = {status, counter,
            MakeCaption(new TextLine(this, &face_shows_), kFirstCaptionBox, kFirstCaptionText,
                        plain_line),
            MakeCaption(new TextLine(this, &face_shows_), kSecondCaptionBox, kSecondCaptionText,
                        plain_line)};

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.center() - rect().center());
  }
}

QtProgressWindow::~QtProgressWindow() = default;

// Each change after the face was asked for leaves it behind: the window
// draws itself from then on.
void QtProgressWindow::SetStatusText(const std::string& text) {
  face_outdated_ = true;
  status_->setText(ToQt(text));
}
void QtProgressWindow::SetCounterText(const std::string& text) {
  face_outdated_ = true;
  counter_->setText(ToQt(text));
}
void QtProgressWindow::SetTransferText(const std::string& text) {
  face_outdated_ = true;
  strip_->setText(ToQt(text));
}
void QtProgressWindow::SetTransferStripVisible(bool visible) {
  face_outdated_ = true;
  strip_->setVisible(visible);
}
void QtProgressWindow::SetBarValue(std::int32_t value) {
  face_outdated_ = true;
  bar_->setValue(value);
}
void QtProgressWindow::SetBarVisible(bool visible) {
  face_outdated_ = true;
  bar_->setVisible(visible);
}

void QtProgressWindow::ShowModal() {
  StartFace();
  exec();
}

void QtProgressWindow::Close() { done(QDialog::Accepted); }

bool QtProgressWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Activate();
  return QDialog::event(e);
}

void QtProgressWindow::showEvent(QShowEvent* e) {
  StartFace();
  QDialog::showEvent(e);
  // Without a window manager no activation may ever arrive: treat the
  // window's first turn of the event loop after showing as its activation.
  QTimer::singleShot(0, this, [this] { Activate(); });
}

void QtProgressWindow::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  face_shows_ = face_ != nullptr && !face_outdated_ && FaceFits(painter);
  if (face_shows_) {
    // The whole of a fresh backing store is about to be written.
    if (e->rect() == rect()) {
      PopulateForWriting(*static_cast<const QImage*>(painter.paintEngine()->paintDevice()));
    }
    painter.drawImage(e->rect(), face_->Image(), e->rect());
    face_drawn_ = true;
  } else {
    DrawBackdrop(painter, rect(), background_);
  }
  QDialog::paintEvent(e);
}

void QtProgressWindow::StartFace() {
  if (face_asked_) return;
  face_asked_ = true;
  face_outdated_ = false;
  if (background_.hasAlphaChannel() || background_.size() != size() || devicePixelRatio() != 1) {
    return;
  }
  std::vector<FaceText> lines;
  for (TextLine* line : lines_) {
    if (!line->isVisibleTo(this) || line->text().isEmpty()) continue;
    std::optional<FaceText> face_line = line->LineForFace();
    if (!face_line) return;
    lines.push_back(std::move(*face_line));
  }
  // The opaque picture of the window's size covers the whole face.
  face_ = std::make_unique<QtWindowFace>(
      QtWindowFace::Canvas{size(), kFaceFormat, qRound(logicalDpiX() / 0.0254),
                           qRound(logicalDpiY() / 0.0254)},
      [background = background_](QPainter& painter, const QRect& rect) {
        PopulateForReading(background);
        DrawBackdrop(painter, rect, background);
      },
      std::move(lines));
}

bool QtProgressWindow::FaceFits(QPainter& painter) const {
  // The face is drawn for a plain image at the window's own size: painted
  // into anything else (another format, a scaled screen), the window draws.
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  const auto* target = static_cast<const QImage*>(device);
  return target->format() == kFaceFormat && target->devicePixelRatio() == 1;
}

void QtProgressWindow::Activate() {
  if (on_activate_) on_activate_();
}

}  // namespace kv
