/*
 * Reaches the system dial-up service through rasapi32.dll, loaded at run time from the system
 * folder only. The constructor loads the library once, and each wrapper looks up its function by
 * name through Find on every call. A missing library or a missing export therefore gives
 * ERROR_PROC_NOT_FOUND instead of stopping the program from starting. No function pointer is kept
 * between calls, and the library stays loaded until the object is destroyed.
 */
#include "platform/win32_ras/rasapi32_functions.h"

#include <string>

namespace kv {

Rasapi32Functions::Rasapi32Functions() : Rasapi32Functions(L"rasapi32.dll") {}

Rasapi32Functions::Rasapi32Functions(const wchar_t* system_dll) {
  // Only from the system folder: a DLL of that name planted beside the
  // program must never be loaded.
  library_ = LoadLibraryExW(system_dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // LoadLibraryExW reports ERROR_INVALID_PARAMETER when it does not know the search flag. Any
  // other failure leaves library_ null, so every call then returns ERROR_PROC_NOT_FOUND.
  if (library_ == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    // A system without the safe search flags: name the system folder.
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // GetSystemDirectoryW returns 0 on failure, and the needed size when the folder does not fit;
    // both are refused here. The 14 characters kept free hold the backslash, a 12-character name
    // such as rasapi32.dll, and its NUL. At length 245 the path is 258 characters plus NUL, which
    // is within MAX_PATH.
    if (length > 0 && length < MAX_PATH - 14) {
      std::wstring path(folder, length);
      path += L"\\";
      path += system_dll;
      library_ = LoadLibraryW(path.c_str());
    }
  }
}

Rasapi32Functions::~Rasapi32Functions() {
  // Any pointer Find has fetched is invalid after this, which is why none is stored.
  if (library_ != nullptr) FreeLibrary(library_);
}

template <typename Function>
Function Rasapi32Functions::Find(const char* name) const {
  // With no library loaded, every wrapper answers ERROR_PROC_NOT_FOUND.
  if (library_ == nullptr) return nullptr;
  // GetProcAddress answers with a generic function pointer.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
}

DWORD Rasapi32Functions::EnumEntries(RASENTRYNAMEW* entries, DWORD* bytes, DWORD* count) {
  using F = DWORD(WINAPI*)(LPCWSTR, LPCWSTR, LPRASENTRYNAMEW, LPDWORD, LPDWORD);
  auto f = Find<F>("RasEnumEntriesW");
  // The reserved argument and the phonebook are null, so the entries come from the default
  // phonebook.
  return f ? f(nullptr, nullptr, entries, bytes, count) : ERROR_PROC_NOT_FOUND;
}

DWORD Rasapi32Functions::EnumConnections(RASCONNW* connections, DWORD* bytes, DWORD* count) {
  using F = DWORD(WINAPI*)(LPRASCONNW, LPDWORD, LPDWORD);
  auto f = Find<F>("RasEnumConnectionsW");
  return f ? f(connections, bytes, count) : ERROR_PROC_NOT_FOUND;
}

DWORD Rasapi32Functions::GetConnectStatus(HRASCONN connection, RASCONNSTATUSW* status) {
  using F = DWORD(WINAPI*)(HRASCONN, LPRASCONNSTATUSW);
  auto f = Find<F>("RasGetConnectStatusW");
  return f ? f(connection, status) : ERROR_PROC_NOT_FOUND;
}

DWORD Rasapi32Functions::GetEntryDialParams(const wchar_t* phonebook, RASDIALPARAMSW* params,
                                            BOOL* has_password) {
  using F = DWORD(WINAPI*)(LPCWSTR, LPRASDIALPARAMSW, LPBOOL);
  auto f = Find<F>("RasGetEntryDialParamsW");
  return f ? f(phonebook, params, has_password) : ERROR_PROC_NOT_FOUND;
}

DWORD Rasapi32Functions::SetEntryDialParams(const wchar_t* phonebook, RASDIALPARAMSW* params,
                                            BOOL remove_password) {
  using F = DWORD(WINAPI*)(LPCWSTR, LPRASDIALPARAMSW, BOOL);
  auto f = Find<F>("RasSetEntryDialParamsW");
  return f ? f(phonebook, params, remove_password) : ERROR_PROC_NOT_FOUND;
}

DWORD Rasapi32Functions::GetEntryProperties(const wchar_t* phonebook, const wchar_t* entry_name,
                                            RASENTRYW* entry, DWORD* bytes) {
  using F = DWORD(WINAPI*)(LPCWSTR, LPCWSTR, LPRASENTRYW, LPDWORD, LPBYTE, LPDWORD);
  auto f = Find<F>("RasGetEntryPropertiesW");
  // No device information is asked for, so both of its pointers are null.
  return f ? f(phonebook, entry_name, entry, bytes, nullptr, nullptr) : ERROR_PROC_NOT_FOUND;
}

DWORD Rasapi32Functions::SetEntryProperties(const wchar_t* phonebook, const wchar_t* entry_name,
                                            RASENTRYW* entry, DWORD bytes) {
  using F = DWORD(WINAPI*)(LPCWSTR, LPCWSTR, LPRASENTRYW, DWORD, LPBYTE, DWORD);
  auto f = Find<F>("RasSetEntryPropertiesW");
  return f ? f(phonebook, entry_name, entry, bytes, nullptr, 0) : ERROR_PROC_NOT_FOUND;
}

DWORD Rasapi32Functions::Dial(const wchar_t* phonebook, RASDIALPARAMSW* params,
                              RASDIALFUNC2 notifier, HRASCONN* connection) {
  using F = DWORD(WINAPI*)(LPRASDIALEXTENSIONS, LPCWSTR, LPRASDIALPARAMSW, DWORD, LPVOID,
                           LPHRASCONN);
  // With a notifier given, the dial runs asynchronously: the call returns once dialing has
  // started, and progress arrives through `notifier`. No dial extensions are passed.
  auto f = Find<F>("RasDialW");
  // Notifier kind 2: the callback receives dwCallbackId.
  return f ? f(nullptr, phonebook, params, 2, reinterpret_cast<void*>(notifier), connection)
           : ERROR_PROC_NOT_FOUND;
}

DWORD Rasapi32Functions::HangUp(HRASCONN connection) {
  using F = DWORD(WINAPI*)(HRASCONN);
  auto f = Find<F>("RasHangUpW");
  return f ? f(connection) : ERROR_PROC_NOT_FOUND;
}

DWORD Rasapi32Functions::GetErrorString(UINT code, wchar_t* text, DWORD chars) {
  using F = DWORD(WINAPI*)(UINT, LPWSTR, DWORD);
  auto f = Find<F>("RasGetErrorStringW");
  return f ? f(code, text, chars) : ERROR_PROC_NOT_FOUND;
}

}  // namespace kv
