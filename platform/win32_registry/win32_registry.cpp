/*
 * Gives read-only access to the Windows registry behind small numbered keys. OpenKey opens a
 * system key and hands out a fresh number for it. QueryValue looks the number up, reads the whole
 * value and turns REG_SZ text into UTF-8. CloseKey closes and forgets one handle, and the
 * destructor closes any that are still open. Numbers start at 1 and are never reused within one
 * object.
 */
#include "platform/win32_registry/win32_registry.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/win32_common/wide_text.h"

namespace kv {
namespace {

HKEY RootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegistryRoot::kCurrentUser:
      return HKEY_CURRENT_USER;
    case RegistryRoot::kLocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegistryRoot::kUsers:
      return HKEY_USERS;
    case RegistryRoot::kCurrentConfig:
      return HKEY_CURRENT_CONFIG;
  }
  // Reached only for a value outside the enumeration.
  return HKEY_CURRENT_USER;
}

struct StoredValue {
  DWORD type = REG_NONE;
  std::vector<char> bytes;
};

// The whole value; it may grow between the size query and the read.
std::optional<StoredValue> ReadValue(HKEY key, const std::wstring& name) {
  StoredValue value;
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size);
  // ERROR_MORE_DATA updates `size` to what the value now needs, so each retry grows the buffer. At
  // most nine reads are made before giving up. If the first query fails any other way, for example
  // when there is no such value, the result is nullopt.
  for (int attempt = 0; result == ERROR_SUCCESS || result == ERROR_MORE_DATA; ++attempt) {
    value.bytes.resize(size);
    result = RegQueryValueExW(key, name.c_str(), nullptr, &value.type,
                              reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    if (result == ERROR_SUCCESS) {
      // The read may report fewer bytes than were allocated.
      value.bytes.resize(size);
      return value;
    }
    if (attempt == 8) break;
  }
  return std::nullopt;
}

// A stored text up to its first NUL (the stored one may be missing), as
// UTF-8 with one terminating NUL.
std::vector<char> TextAsUtf8(const std::vector<char>& bytes) {
  // An odd trailing byte is dropped. For example, the 6 bytes of L"ab" with its NUL give three
  // wide characters, which are cut at the NUL to "ab" and returned as the 3 bytes a, b, NUL.
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
  const std::size_t end = wide.find(L'\0');
  if (end != std::wstring::npos) wide.resize(end);
  const std::string utf8 = Narrow(wide);
  std::vector<char> result(utf8.begin(), utf8.end());
  result.push_back('\0');
  return result;
}

}  // namespace

Win32Registry::~Win32Registry() {
  for (const auto& [number, handle] : open_keys_) RegCloseKey(static_cast<HKEY>(handle));
}

bool Win32Registry::OpenKey(RegistryRoot root, const std::string& key_path, RegistryKey& key) {
  HKEY handle = nullptr;
  // The machine's settings are read from the 64-bit view, where a 64-bit
  // setup writes them, whichever build of the program reads them.
  const REGSAM access =
      KEY_QUERY_VALUE | (root == RegistryRoot::kLocalMachine ? KEY_WOW64_64KEY : 0);
  if (RegOpenKeyExW(RootKey(root), Widen(key_path).c_str(), 0, access, &handle) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Pre-increment makes the first key 1, so 0 is never a valid number.
  key = ++last_key_;
  open_keys_[key] = handle;
  return true;
}

bool Win32Registry::QueryValue(RegistryKey key, const std::string& value_name,
                               std::uint32_t& type, char* data, std::uint32_t& size) {
  const auto found = open_keys_.find(key);
  if (found == open_keys_.end()) return false;
  std::optional<StoredValue> value = ReadValue(static_cast<HKEY>(found->second), Widen(value_name));
  if (!value) return false;
  const std::vector<char> bytes = value->type == REG_SZ ? TextAsUtf8(value->bytes) : value->bytes;
  type = value->type;
  if (data == nullptr) {
    size = static_cast<std::uint32_t>(bytes.size());
    return true;
  }
  // A buffer that is too small fails without reporting the needed size; the caller asks again with
  // a null `data` to learn it.
  if (size < bytes.size()) return false;
  std::memcpy(data, bytes.data(), bytes.size());
  size = static_cast<std::uint32_t>(bytes.size());
  return true;
}

void Win32Registry::CloseKey(RegistryKey key) {
  const auto found = open_keys_.find(key);
  if (found == open_keys_.end()) return;
  RegCloseKey(static_cast<HKEY>(found->second));
  open_keys_.erase(found);
}

}  // namespace kv
