#include "platform/win32_ui/win32_message_boxes.h"

#include <windows.h>

#include "platform/win32_common/wide_text.h"

namespace kv {

unsigned int Win32MessageBoxes::Style(MessageButtons buttons, MessageIcon icon) {
  UINT style = buttons == MessageButtons::kYesNo ? MB_YESNO | MB_DEFBUTTON1 : MB_OK;
  switch (icon) {
    case MessageIcon::kNone:
      break;
    case MessageIcon::kInformation:
      style |= MB_ICONINFORMATION;
      break;
    case MessageIcon::kExclamation:
      style |= MB_ICONEXCLAMATION;
      break;
    case MessageIcon::kCritical:
      style |= MB_ICONSTOP;
      break;
    case MessageIcon::kQuestion:
      style |= MB_ICONQUESTION;
      break;
  }
  // The launcher may have no window in front yet: the box must not open
  // behind other programs.
  return style | MB_SETFOREGROUND;
}

MessageResult Win32MessageBoxes::Show(const std::string& prompt, MessageButtons buttons,
                                      MessageIcon icon, const std::string& title) {
  const std::wstring caption = Widen(title.empty() ? std::string(kApplicationTitle) : title);
  // Prompts are plain text: MessageBoxW interprets nothing in them.
  const int answer =
      MessageBoxW(GetActiveWindow(), Widen(prompt).c_str(), caption.c_str(), Style(buttons, icon));
  switch (answer) {
    case IDYES:
      return MessageResult::kYes;
    case IDNO:
      return MessageResult::kNo;
    default:
      return buttons == MessageButtons::kYesNo ? MessageResult::kNo : MessageResult::kOk;
  }
}

}  // namespace kv
