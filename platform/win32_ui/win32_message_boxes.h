#ifndef KV_PLATFORM_WIN32_UI_WIN32_MESSAGE_BOXES_H_
#define KV_PLATFORM_WIN32_UI_WIN32_MESSAGE_BOXES_H_

#include <string>

#include "platform/message_box.h"

namespace kv {

// MessageBoxW, modal to this thread's active window. A box given no title
// shows the application title.
class Win32MessageBoxes : public MessageBoxes {
 public:
  MessageResult Show(const std::string& prompt, MessageButtons buttons, MessageIcon icon,
                     const std::string& title) override;

  // The MessageBoxW style for the buttons and icon.
  static unsigned int Style(MessageButtons buttons, MessageIcon icon);
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_UI_WIN32_MESSAGE_BOXES_H_
