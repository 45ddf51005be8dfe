#ifndef KV_PLATFORM_POSIX_FS_SYSTEM_CALLS_H_
#define KV_PLATFORM_POSIX_FS_SYSTEM_CALLS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

namespace kv {

// The system calls the file system writes with, so a test can see their
// order (what makes a replace survive a power loss) or make one fail (a
// full disk). Defaults to the real calls.
struct SystemCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<int(int fd)> close;
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd, struct stat* info)> fstat;
  std::function<int(const char* path, struct stat* info)> lstat;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* path)> unlink;
};

// The C library's calls.
const SystemCalls& RealSystemCalls();

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_FS_SYSTEM_CALLS_H_
