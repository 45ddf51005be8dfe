#ifndef KV_PLATFORM_WIN32_COMMON_WIN32_ERROR_H_
#define KV_PLATFORM_WIN32_COMMON_WIN32_ERROR_H_

#include <cstdint>

namespace kv {

// Whether a failed call was reading an existing file or making/writing one:
// a missing file is "file not found" (53) for the one and a missing folder
// on the path, "path not found" (76), for the other.
enum class Win32FileAccess { kRead, kWrite };

// The run-time error number for a system error code (GetLastError()).
int ErrorNumberForWin32(std::uint32_t code, Win32FileAccess access);

// Raises the run-time error for the code.
[[noreturn]] void RaiseForWin32(std::uint32_t code, Win32FileAccess access);

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_COMMON_WIN32_ERROR_H_
