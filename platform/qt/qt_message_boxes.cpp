/*
 * Shows a modal Qt message box built from the prompt, buttons, icon and title, and maps the button
 * pressed back to a MessageResult.
 */
#include "platform/qt/qt_message_boxes.h"

#include <QMessageBox>

#include "platform/qt/text_conversion.h"

namespace kv {
namespace {

// kNone, and any value not listed here, gives a box without an icon.
QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kExclamation:
      return QMessageBox::Warning;
    case MessageIcon::kCritical:
      return QMessageBox::Critical;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

MessageResult QtMessageBoxes::Show(const std::string& prompt, MessageButtons buttons,
                                   MessageIcon icon, const std::string& title) {
  QMessageBox box;
  box.setIcon(ToQtIcon(icon));
  // An empty title falls back to the application title.
  box.setWindowTitle(ToQt(title.empty() ? std::string(kApplicationTitle) : title));
  // Prompts carry outside text (a server's error description, paths); as
  // rich text it would lose its tags or load the pictures it names.
  box.setTextFormat(Qt::PlainText);
  box.setText(ToDisplayText(prompt));
  if (buttons == MessageButtons::kYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
  }
  // The hook runs after every setting above, so it can read the finished box, change it or answer
  // it.
  if (before_show_) before_show_(box);
  const int answer = box.exec();
  if (buttons == MessageButtons::kYesNo) {
    // Any answer other than Yes, such as closing the box, counts as No.
    return answer == QMessageBox::Yes ? MessageResult::kYes : MessageResult::kNo;
  }
  // An OK box reports kOk however it was closed.
  return MessageResult::kOk;
}

}  // namespace kv
