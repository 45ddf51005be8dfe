#ifndef KV_TESTS_SUPPORT_WIN32_PLANTED_LINKS_H_
#define KV_TESTS_SUPPORT_WIN32_PLANTED_LINKS_H_

// Links a local user can plant on Windows, for the tests that a program
// never writes through one.
// clang-format off
#include <windows.h>
#include <winioctl.h>
// clang-format on

#include <cstring>
#include <string>
#include <vector>

#include "support/win32_test_support.h"

namespace kv::win32test {

inline bool WindowsSymlink(const std::string& link, const std::string& target, bool folder) {
  constexpr DWORD kUnprivileged = 0x2;  // allowed without rights in developer mode
  // Some systems answer success and make nothing.
  return CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(),
                             (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | kUnprivileged) != 0 &&
         GetFileAttributesW(Wide(link).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A junction as the system's own tool makes one: an empty folder with a
// mount point reparse record.
inline bool Junction(const std::string& link, const std::string& target) {
  if (!CreateDirectoryW(Wide(link).c_str(), nullptr)) return false;
  HANDLE folder = CreateFileW(Wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + Wide(target);
  const std::wstring print = Wide(target);
  const std::size_t path_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<BYTE> buffer(8 + 8 + path_bytes);
  auto put16 = [&](std::size_t at, std::size_t value) {
    const auto v = static_cast<WORD>(value);
    std::memcpy(buffer.data() + at, &v, 2);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  put16(4, 8 + path_bytes);                                  // data length
  put16(8, 0);                                               // substitute offset
  put16(10, substitute.size() * sizeof(wchar_t));            // substitute length
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));      // print offset
  put16(14, print.size() * sizeof(wchar_t));                 // print length
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), nullptr, 0, &returned,
                                    nullptr) != 0;
  CloseHandle(folder);
  if (!made) RemoveDirectoryW(Wide(link).c_str());
  return made;
}

}  // namespace kv::win32test

#endif  // KV_TESTS_SUPPORT_WIN32_PLANTED_LINKS_H_
