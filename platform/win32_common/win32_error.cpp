/*
 * Maps a Win32 error code to the program's run-time error numbers and raises that number; unlisted
 * codes become the path/file access error.
 */
#include "platform/win32_common/win32_error.h"

#include <windows.h>

#include "common/run_time_error.h"

namespace kv {

int ErrorNumberForWin32(std::uint32_t code, Win32FileAccess access) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      // ERROR_FILE_NOT_FOUND means file not found only for kRead; any other access reports path
      // not found.
      return access == Win32FileAccess::kRead ? kErrFileNotFound : kErrPathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return kErrPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return kErrPermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kErrDiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kErrOutOfMemory;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return kErrInvalidArgument;
    // Zero, which is ERROR_SUCCESS, also lands here.
    default:
      return kErrPathFileAccess;
  }
}

void RaiseForWin32(std::uint32_t code, Win32FileAccess access) {
  Raise(ErrorNumberForWin32(code, access));
}

}  // namespace kv
