/*
 * Ends the whole process at once with the given status.
 */
#include "platform/win32_ui/win32_application.h"

#include <windows.h>

namespace kv {

void Win32Application::EndProcess(int exit_status) {
  ExitProcess(static_cast<UINT>(exit_status));
}

}  // namespace kv
