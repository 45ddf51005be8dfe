/*
 * Registers a window class on first need. When the module already knows the class name, nothing
 * else happens. Otherwise the requested common controls are loaded and a class is built from the
 * description's procedure, cursor, background and icon.
 */
#include "platform/win32_common/window_class.h"

#include <commctrl.h>

namespace kv {

bool EnsureWindowClass(const Win32WindowClass& window_class) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  // A class that is already registered, by this or an earlier call, counts as success.
  if (GetClassInfoExW(module, window_class.name, &known)) return true;
  if (window_class.common_controls != 0) {
    INITCOMMONCONTROLSEX controls{sizeof controls, window_class.common_controls};
    InitCommonControlsEx(&controls);
  }
  WNDCLASSEXW registered{};
  registered.cbSize = sizeof registered;
  registered.lpfnWndProc = window_class.procedure;
  registered.hInstance = module;
  if (window_class.arrow_cursor) {
    registered.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  }
  registered.hbrBackground = window_class.background;
  if (window_class.icon_resource != nullptr) {
    registered.hIcon = LoadIconW(module, window_class.icon_resource);
  }
  registered.lpszClassName = window_class.name;
  return RegisterClassExW(&registered) != 0;
}

}  // namespace kv
