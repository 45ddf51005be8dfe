#ifndef KV_PLATFORM_WIN32_COMMON_WINDOW_CLASS_H_
#define KV_PLATFORM_WIN32_COMMON_WINDOW_CLASS_H_

#include <windows.h>

namespace kv {

// What sets one of the program's window classes apart from the others.
struct Win32WindowClass {
  const wchar_t* name;
  WNDPROC procedure;
  // The common controls its windows hold (ICC_ flags), loaded before the
  // class is registered; 0 for none.
  DWORD common_controls = 0;
  bool arrow_cursor = false;
  HBRUSH background = nullptr;
  // The program's icon resource for its windows; null for none.
  const wchar_t* icon_resource = nullptr;
};

// Registers the class with the program's module unless it already is, so
// every window may ask before it is made; false when it could not be
// registered (a later call tries again).
bool EnsureWindowClass(const Win32WindowClass& window_class);

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_COMMON_WINDOW_CLASS_H_
