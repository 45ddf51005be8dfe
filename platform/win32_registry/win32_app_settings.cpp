/*
 * Reads and writes per-user text settings in the registry, under a key built from the fixed root,
 * the application and the section. GetSetting falls back to the caller's default on any failure.
 * SaveSetting creates missing keys and raises kErrPathFileAccess when the key or the value cannot
 * be written.
 */
#include "platform/win32_registry/win32_app_settings.h"

#include <windows.h>

#include <vector>

#include "common/run_time_error.h"
#include "platform/win32_common/wide_text.h"

namespace kv {
namespace {

// Joins the root, application and section with backslashes; for example, application "Demo" and
// section "Main" give <root>\Demo\Main.
std::wstring KeyPath(const std::string& application, const std::string& section) {
  return Widen(Win32AppSettings::kAppSettingsRoot) + L"\\" + Widen(application) + L"\\" +
         Widen(section);
}

}  // namespace

std::string Win32AppSettings::GetSetting(const std::string& application,
                                         const std::string& section, const std::string& key,
                                         const std::string& default_value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(application, section).c_str(), 0, KEY_QUERY_VALUE,
                    &handle) != ERROR_SUCCESS) {
    return default_value;
  }
  const std::wstring name = Widen(key);
  DWORD type = REG_NONE;
  DWORD size = 0;
  std::string result = default_value;
  // A missing value, or one of any type other than REG_SZ, keeps the default.
  if (RegQueryValueExW(handle, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // One spare wide character past the stored size keeps a terminating NUL even when the stored
    // text has none.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(handle, name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS) {
      result = Narrow(text.data());
    }
  }
  RegCloseKey(handle);
  return result;
}

void Win32AppSettings::SaveSetting(const std::string& application, const std::string& section,
                                   const std::string& key, const std::string& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(application, section).c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    Raise(kErrPathFileAccess);
  }
  const std::wstring text = Widen(value);
  const LONG result =
      RegSetValueExW(handle, Widen(key).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  // The key is closed before the result is checked, so a raise leaves no handle open.
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) Raise(kErrPathFileAccess);
}

}  // namespace kv
