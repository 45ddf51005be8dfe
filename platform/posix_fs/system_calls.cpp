/*
 * Supplies the real C library calls that the file system writes through by default; each entry
 * passes its arguments unchanged to the global call of the same name.
 */
#include "platform/posix_fs/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace kv {

const SystemCalls& RealSystemCalls() {
  // A function-local static, built once on the first call; every caller gets the same object.
  static const SystemCalls calls{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      [](int fd) { return ::close(fd); },
      [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
      [](int fd) { return ::fsync(fd); },
      [](int fd, struct stat* info) { return ::fstat(fd, info); },
      [](const char* path, struct stat* info) { return ::lstat(path, info); },
      [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
      [](const char* from, const char* to) { return ::rename(from, to); },
      [](const char* path) { return ::unlink(path); },
  };
  return calls;
}

}  // namespace kv
