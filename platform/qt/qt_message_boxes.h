#ifndef KV_PLATFORM_QT_QT_MESSAGE_BOXES_H_
#define KV_PLATFORM_QT_QT_MESSAGE_BOXES_H_

#include <functional>

#include "platform/message_box.h"

class QMessageBox;

namespace kv {

// Modal message boxes as Qt dialogs.
class QtMessageBoxes : public MessageBoxes {
 public:
  MessageResult Show(const std::string& prompt, MessageButtons buttons, MessageIcon icon,
                     const std::string& title) override;

  // Runs with each box just before it goes modal (tests and the
  // unattended demo answer boxes through it).
  void SetBeforeShow(std::function<void(QMessageBox&)> hook) { before_show_ = std::move(hook); }

 private:
  std::function<void(QMessageBox&)> before_show_;
};

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_MESSAGE_BOXES_H_
