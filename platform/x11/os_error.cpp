/*
 * Maps errno values to the program's own error numbers and throws a RunTimeError whose text joins
 * the default description, the failed operation and the system's message.
 */
#include "platform/x11/os_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "common/run_time_error.h"

namespace kv {

int ErrorNumberFromErrno(int error_code) {
  switch (error_code) {
    case EINVAL:
    case ESRCH:
      return kErrInvalidArgument;
    case ENOMEM:
      return kErrOutOfMemory;
    case ENOENT:
      return kErrFileNotFound;
    case ENOSPC:
      return kErrDiskFull;
    case EACCES:
    case EPERM:
      return kErrPermissionDenied;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    // Any errno not listed falls to the general path/file access error, so unmapped failures still
    // raise.
    default:
      return kErrPathFileAccess;
  }
}

void RaiseOsError(int error_code, const char* operation) {
  const int number = ErrorNumberFromErrno(error_code);
  throw RunTimeError(number, DefaultErrorDescription(number) + " (" + operation + ": " +
                                 std::strerror(error_code) + ")");
}

}  // namespace kv
