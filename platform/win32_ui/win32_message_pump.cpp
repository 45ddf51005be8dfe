/*
 * Drains this thread's queue without blocking; a WM_QUIT is posted again with its exit code, so
 * the loop that owns it still sees it.
 */
#include "platform/win32_ui/win32_message_pump.h"

#include <windows.h>

namespace kv {

void Win32MessagePump::PumpMessages() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace kv
