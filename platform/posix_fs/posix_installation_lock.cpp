#include "platform/posix_fs/posix_installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/posix_fs/drive_path_map.h"

namespace kv {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Never through a link, never held by a child process, and a pipe planted
// at the name cannot hold the open.
constexpr int kOpenFlags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

int OpenLockFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | kOpenFlags, 0644);
  // A lock file another user made: a read-only descriptor locks as well.
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | kOpenFlags, 0644);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

PosixInstallationLock::~PosixInstallationLock() {
  if (fd_ >= 0) close(fd_);
}

InstallationLock::Result PosixInstallationLock::TryTake(const std::string& folder,
                                                        std::int32_t wait_ms) {
  if (fd_ >= 0) return Result::kTaken;
  std::string path = MapDrivePath(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  path += '/';
  path += kFileName;
  const int fd = OpenLockFile(path);
  if (fd < 0) return Result::kUnavailable;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // The file system has no locks (some network shares).
      close(fd);
      return Result::kUnavailable;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return Result::kBusy;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  fd_ = fd;
  return Result::kTaken;
}

}  // namespace kv
