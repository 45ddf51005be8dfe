/*
 * Builds the connection window from the rows of kConnectionControls, placing each control from its
 * twip box, and hands edits, focus changes, clicks, keys and close requests to events_ whenever
 * one is set. The Make helpers fill the control pointers while the form is constructed, and every
 * accessor afterwards relies on them. A close request from the user is only reported; the window
 * really closes only through CloseWindow, which sets closing_ first. Enter and Escape left
 * unhandled by the focused control reach the form's own handlers.
 */
#include "platform/qt_connection/qt_connection_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <optional>
#include <vector>

#include "platform/qt/qt_fonts.h"
#include "platform/ui/connection_layout.h"

namespace kv {

namespace {

// Divides each side by kTwipsPerPixel with integer division, so remainders are dropped rather than
// rounded.
QRect Twips(const TwipBox& box) {
  return QRect(box.left / kTwipsPerPixel, box.top / kTwipsPerPixel, box.width / kTwipsPerPixel,
               box.height / kTwipsPerPixel);
}

QColor Colour(const FormColour& colour) { return QColor(colour.red, colour.green, colour.blue); }

// Centipoints are hundredths of a point: 825 gives 8.25 points.
QFont Font(const FormFont& font) {
  return DesignFont(QString::fromLatin1(font.family), font.centipoints / 100.0, font.bold);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// fromStdString reads the bytes as UTF-8, matching ToQt.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// A label sized to its text grows to the left when the font on this
// machine is wider than the form's, keeping its right edge next to its
// field; it never shrinks below its place on the form.
void SizeToText(QLabel* label) {
  // sizeHint includes the shortcut and the current font, so it is measured after setBuddy and
  // setFont.
  const int needed = label->sizeHint().width();
  const QRect place = label->geometry();
  if (needed <= place.width()) return;
  // With a place at left 100, width 50 (right() is 149) and a needed width of 70, the label moves
  // to left 80, width 70, so its right edge stays at 149.
  label->setGeometry(place.right() + 1 - needed, place.top(), needed, place.height());
}

// The small picture on the Options button: a chevron pointing down.
QPixmap OptionsPicture() {
  // The size matches the icon size set on the Options button.
  QPixmap picture(16, 13);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 0, 128), 2));
  painter.drawPolyline(QPolygon({QPoint(3, 3), QPoint(8, 8), QPoint(13, 3)}));
  painter.drawPolyline(QPolygon({QPoint(3, 7), QPoint(8, 12), QPoint(13, 7)}));
  return picture;
}

}  // namespace

// A detail text box that reports its changes and the arriving focus.
class QtConnectionForm::DetailEdit : public QLineEdit {
 public:
  DetailEdit(QtConnectionForm* form, DetailField field)
      : QLineEdit(form), form_(form), field_(field) {
    // Every text change is reported, including those made by SetDetailText, not only typing.
    connect(this, &QLineEdit::textChanged, this, [this] {
      if (form_->events_) form_->events_->OnDetailChanged(field_);
    });
  }

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    // The base handler runs first, so the edit already has the focus when the event is reported.
    if (form_->events_) form_->events_->OnDetailFocused(field_);
  }

 private:
  QtConnectionForm* form_;
  DetailField field_;
};

// The window hints give a title bar, a system menu and a close button, without minimise or
// maximise buttons.
QtConnectionForm::QtConnectionForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmMain");
  setWindowTitle(kConnectionWindowTitle);
  setFont(Font(kFormFont));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  // The client area is fixed to the table's size; only SetOuterHeightTwips changes the height
  // later.
  setFixedSize(kConnectionClientBox.width / kTwipsPerPixel,
               kConnectionClientBox.height / kTwipsPerPixel);

  // Made in the table's order, so later controls stack above earlier ones.
  std::vector<QWidget*> made;
  for (const ConnectionControl& row : kConnectionControls) {
    // MakeControl also records pointers such as LabelStatus_ and cmdAction_ as a side effect, so
    // every lookup by FormControl depends on this loop.
    QWidget* widget = MakeControl(row);
    widget->setObjectName(row.name);
    widget->setGeometry(Twips(row.box));
    widget->setFont(Font(row.font));
    made.push_back(widget);
  }
  // A label's access key moves the focus to the control after it; the
  // shortcut shows (and sizes the label) only once the label knows it.
  for (std::size_t at = 0; at < made.size(); ++at) {
    // made holds the controls in table order, so each index also picks the matching row.
    const ConnectionControl& row = kConnectionControls[at];
    if (row.kind != ControlKind::kLabel) continue;
    auto* label = static_cast<QLabel*>(made[at]);
    if (QString::fromUtf8(row.caption).contains('&') && at + 1 < made.size()) {
      // The buddy is the next control in the table, so a label's row must directly precede the
      // control it names.
      label->setBuddy(made[at + 1]);
    }
    if (row.fit == TextFit::kGrowsLeft) SizeToText(label);
  }
  // Docking overrides the table box of the status panel with the bottom edge and full width.
  DockStatusPanel();
  // The status panel is docked to the bottom edge: keep it above the rows
  // it overlaps at the opening size.
  LabelStatus_->raise();
}

QWidget* QtConnectionForm::MakeControl(const ConnectionControl& row) {
  switch (row.kind) {
    case ControlKind::kStatusPanel: {
      // The only status panel row is kept in LabelStatus_, which DockStatusPanel and SetStatus
      // use.
      LabelStatus_ = new QLabel(QString::fromUtf8(row.caption), this);
      LabelStatus_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      LabelStatus_->setAlignment(Qt::AlignCenter);
      LabelStatus_->setAutoFillBackground(true);
      QPalette panel = LabelStatus_->palette();
      panel.setColor(QPalette::Window, QColor(192, 192, 192));
      LabelStatus_->setPalette(panel);
      return LabelStatus_;
    }
    case ControlKind::kLabel: {
      auto* label = new QLabel(QString::fromUtf8(row.caption), this);
      SetTextColour(label, Colour(row.colour));
      label->setAlignment((row.right_aligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
      // Only kWraps labels wrap; kGrowsLeft labels are widened later by SizeToText instead.
      label->setWordWrap(row.fit == TextFit::kWraps);
      return label;
    }
    case ControlKind::kTextBox:
    case ControlKind::kPasswordBox:
      return MakeTextBox(row);
    case ControlKind::kEntryBox:
      return MakeEntryBox();
    case ControlKind::kCheckBox:
      chkAutoUpdate_ = new QCheckBox(QString::fromUtf8(row.caption), this);
      // White like the form: a button fills with the button colour otherwise.
      chkAutoUpdate_->setBackgroundRole(QPalette::Window);
      chkAutoUpdate_->setAutoFillBackground(true);
      // clicked fires only on user action or click(), not on setChecked, so SetAutoUpdateChecked
      // does not report a click.
      connect(chkAutoUpdate_, &QCheckBox::clicked, this, [this] {
        if (events_) events_->OnAutoUpdateClicked();
      });
      return chkAutoUpdate_;
    case ControlKind::kButton:
    case ControlKind::kDefaultButton:
      return MakeButton(row);
  }
  return nullptr;
}

QWidget* QtConnectionForm::MakeTextBox(const ConnectionControl& row) {
  QLineEdit* edit = nullptr;
  // A row whose control maps to a detail field gets a DetailEdit, stored in details_ for Detail
  // and Control to find.
  if (const std::optional<DetailField> field = DetailOf(row.control)) {
    auto* detail = new DetailEdit(this, *field);
    details_[*field] = detail;
    edit = detail;
  } else {
    edit = new QLineEdit(this);
    // Other plain text boxes are kept only when they are one of the two proxy fields.
    if (row.control == FormControl::kProxyServer) txtProxyServer_ = edit;
    if (row.control == FormControl::kProxyPort) txtProxyPort_ = edit;
  }
  if (row.kind == ControlKind::kPasswordBox) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet("lineedit-password-character: 42");
  }
  return edit;
}

QWidget* QtConnectionForm::MakeEntryBox() {
  comboPhoneEntry_ = new QComboBox(this);
  comboPhoneEntry_->setEditable(true);
  comboPhoneEntry_->setInsertPolicy(QComboBox::NoInsert);
  // Typing in the entry's text runs nothing: no completion choosing an
  // entry, Enter is kept from choosing one, and leaving the box with a
  // typed name does not choose it either (the combo box would otherwise
  // choose the entry so named when its text is finished).
  comboPhoneEntry_->setCompleter(nullptr);
  // The filter on both the combo box and its line edit lets eventFilter swallow Enter before
  // either handles it.
  comboPhoneEntry_->installEventFilter(this);
  comboPhoneEntry_->lineEdit()->installEventFilter(this);
  // Removes every connection on editingFinished, including the combo box's own, so finishing the
  // text chooses no entry.
  QObject::disconnect(comboPhoneEntry_->lineEdit(), &QLineEdit::editingFinished, nullptr, nullptr);
  // activated is sent only when the user picks an entry from the list, not when the text is set
  // from code.
  connect(comboPhoneEntry_, &QComboBox::activated, this, [this] {
    if (events_) events_->OnEntryChosen();
  });
  return comboPhoneEntry_;
}

QWidget* QtConnectionForm::MakeButton(const ConnectionControl& row) {
  auto* button = new QPushButton(QString::fromUtf8(row.caption), this);
  // Enter presses the focused button, as Space does.
  button->setAutoDefault(true);
  button->setDefault(row.kind == ControlKind::kDefaultButton);
  // A row without a control is treated as the action button, as is any control besides Close and
  // Options.
  switch (row.control.value_or(FormControl::kAction)) {
    case FormControl::kClose:
      cmdClose_ = button;
      connect(button, &QPushButton::clicked, this, [this] {
        if (events_) events_->OnCloseClicked();
      });
      break;
    case FormControl::kOptions:
      cmdOptions_ = button;
      // The chevron picture is drawn once for this button.
      button->setIcon(QIcon(OptionsPicture()));
      button->setIconSize(QSize(16, 13));
      connect(button, &QPushButton::clicked, this, [this] {
        if (events_) events_->OnOptionsClicked();
      });
      break;
    default:
      cmdAction_ = button;
      connect(button, &QPushButton::clicked, this, [this] {
        if (events_) events_->OnActionClicked();
      });
      break;
  }
  return button;
}

QtConnectionForm::~QtConnectionForm() {
  // The controls go after this part of the form: nothing they signal while
  // being taken down may reach it.
  for (QWidget* child : findChildren<QWidget*>()) child->blockSignals(true);
}

void QtConnectionForm::DockStatusPanel() {
  // The panel spans the full width at the bottom whatever the current height, so this runs at
  // construction and after every resize.
  const int panel_height = kStatusPanelHeightTwips / kTwipsPerPixel;
  LabelStatus_->setGeometry(0, height() - panel_height, width(), panel_height);
}

void QtConnectionForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  DockStatusPanel();
}

// Enter and Escape are taken here without calling the base handler; all other keys go on to it.
void QtConnectionForm::keyPressEvent(QKeyEvent* event) {
  // Keys the focused control left unhandled reach the form.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (events_) events_->OnDefaultKey();
      return;
    case Qt::Key_Escape:
      if (events_) events_->OnCancelKey();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

bool QtConnectionForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true consumes the key, so Enter in the entry box reaches neither the box nor the
    // form's OnDefaultKey.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void QtConnectionForm::closeEvent(QCloseEvent* event) {
  // Set only by CloseWindow, so the window closes only when the program asks for it.
  if (closing_) {
    event->accept();
    return;
  }
  // A user's close request leaves the window open and is only reported.
  event->ignore();
  if (events_) events_->OnWindowClosing();
}

// Maps each FormControl to the widget recorded while building; a value outside the switch falls
// back to the action button.
QWidget* QtConnectionForm::Control(FormControl control) const {
  switch (control) {
    case FormControl::kPhoneEntry:
      return comboPhoneEntry_;
    case FormControl::kPhoneNumber:
      return details_.at(DetailField::kPhoneNumber);
    case FormControl::kUserName:
      return details_.at(DetailField::kUserName);
    case FormControl::kPassword:
      return details_.at(DetailField::kPassword);
    case FormControl::kDomain:
      return details_.at(DetailField::kDomain);
    case FormControl::kAction:
      return cmdAction_;
    case FormControl::kAutoUpdate:
      return chkAutoUpdate_;
    case FormControl::kClose:
      return cmdClose_;
    case FormControl::kOptions:
      return cmdOptions_;
    case FormControl::kProxyServer:
      return txtProxyServer_;
    case FormControl::kProxyPort:
      return txtProxyPort_;
  }
  return cmdAction_;
}

QtConnectionForm::DetailEdit* QtConnectionForm::Detail(DetailField field) const {
  return details_.at(field);
}

void QtConnectionForm::AddEntry(const std::string& name) { comboPhoneEntry_->addItem(Text(name)); }

// toStdString gives UTF-8, as FromQt does.
std::string QtConnectionForm::EntryText() { return comboPhoneEntry_->currentText().toStdString(); }

void QtConnectionForm::SetEntryText(const std::string& text) {
  comboPhoneEntry_->setEditText(Text(text));
}

std::string QtConnectionForm::DetailText(DetailField field) {
  return Detail(field)->text().toStdString();
}

void QtConnectionForm::SetDetailText(DetailField field, const std::string& text) {
  Detail(field)->setText(Text(text));
}

void QtConnectionForm::SelectDetailText(DetailField field, std::int32_t start,
                                        std::int32_t length) {
  // Positions count characters; Qt counts UTF-16 units, which is the same
  // for every character outside the rare supplementary planes.
  Detail(field)->setSelection(start, length);
}

void QtConnectionForm::SetStatus(const std::string& text) { LabelStatus_->setText(Text(text)); }

bool QtConnectionForm::AutoUpdateChecked() { return chkAutoUpdate_->isChecked(); }

void QtConnectionForm::SetAutoUpdateChecked(bool checked) { chkAutoUpdate_->setChecked(checked); }

void QtConnectionForm::SetEnabled(FormControl control, bool enabled) {
  Control(control)->setEnabled(enabled);
}

bool QtConnectionForm::IsEnabled(FormControl control) { return Control(control)->isEnabled(); }

void QtConnectionForm::SetActionCaption(const std::string& caption) {
  cmdAction_->setText(Text(caption));
}

// Every direct child first loses its focus, so only the listed controls can take it, by Tab or by
// click, chained in the order given.
void QtConnectionForm::SetTabOrder(const std::vector<FormControl>& order) {
  for (QWidget* widget : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    widget->setFocusPolicy(Qt::NoFocus);
  }
  QWidget* previous = nullptr;
  for (const FormControl control : order) {
    QWidget* widget = Control(control);
    widget->setFocusPolicy(Qt::StrongFocus);
    // The first control only starts the chain; each later one is linked after the one before it.
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

void QtConnectionForm::Focus(FormControl control) {
  Control(control)->setFocus(Qt::OtherFocusReason);
}

bool QtConnectionForm::IsVisible() { return isVisible(); }

void QtConnectionForm::Show() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The outer frame, not only the client area, is centred on the screen's available area, which
    // leaves out panels and docks.
    QRect centred(QPoint(0, 0), frameGeometry().size());
    centred.moveCenter(screen->availableGeometry().center());
    move(centred.topLeft());
  }
  show();
  // Raising and activating bring an already visible window to the front as well.
  raise();
  activateWindow();
}

void QtConnectionForm::SetOuterHeightTwips(std::int32_t twips) {
  // frame is the height of the title bar and borders: for an outer height of 400 pixels and a
  // frame of 30, the client area becomes 370.
  const int frame = frameGeometry().height() - geometry().height();
  setFixedSize(width(), twips / kTwipsPerPixel - frame);
}

void QtConnectionForm::CloseWindow() {
  // The flag must be set before close() so that closeEvent accepts this close instead of reporting
  // it.
  closing_ = true;
  close();
}

}  // namespace kv
