/*
 * Translates the errno of a failed file call into the program's run-time error number, and raises
 * it.
 */
#include "platform/posix_fs/errno_error.h"

#include <cerrno>

#include "common/run_time_error.h"

namespace kv {

int ErrorNumberForErrno(int error, FileAccess access) {
  switch (error) {
    case ENOENT:
      // When writing, the file itself need not exist yet, so ENOENT points to a missing folder.
      return access == FileAccess::kRead ? kErrFileNotFound : kErrPathNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
      return kErrPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return kErrDiskFull;
    default:
      return kErrPathFileAccess;
  }
}

void RaiseForErrno(int error, FileAccess access) { Raise(ErrorNumberForErrno(error, access)); }

}  // namespace kv
