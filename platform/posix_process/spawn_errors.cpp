/*
 * Folds the errno of a failed program start into one of four run-time error numbers; any value not
 * listed becomes invalid argument.
 */
#include "platform/posix_process/spawn_errors.h"

#include <cerrno>

#include "common/run_time_error.h"

namespace kv {

int SpawnErrorNumber(int error_code) {
  switch (error_code) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrFileNotFound;
    case EACCES:
    case EPERM:
    case ETXTBSY:
      return kErrPermissionDenied;
    case ENOMEM:
    case EAGAIN:
      return kErrOutOfMemory;
    default:
      return kErrInvalidArgument;
  }
}

}  // namespace kv
