#include "platform/posix_fs/posix_run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/run_log_line.h"
#include "platform/posix_fs/xdg_dirs.h"

namespace kv {
namespace {

std::string LineFor(const std::string& event) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const DateTime at{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
  return RunLogLine(at, static_cast<int>(now.tv_nsec / 1000000),
                    static_cast<std::uint32_t>(getpid()), event);
}

// Makes each missing folder on the way, for the user alone.
void MakeFolders(const std::string& path) {
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    mkdir(path.substr(0, at).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
}

}  // namespace

std::string DefaultRunLogFolder() { return UserStateHome() + "/KORVANDEL"; }

PosixRunLog::PosixRunLog(std::string folder, std::size_t limit_bytes)
    : folder_(std::move(folder)), limit_bytes_(limit_bytes) {}

PosixRunLog::~PosixRunLog() {
  CloseFile();
  if (folder_fd_ >= 0) close(folder_fd_);
}

bool PosixRunLog::OpenFolder() {
  if (folder_fd_ >= 0) return true;
  MakeFolders(folder_);
  folder_fd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd_ < 0) return false;
  struct stat info {};
  if (fstat(folder_fd_, &info) != 0 || info.st_uid != geteuid()) {
    close(folder_fd_);
    folder_fd_ = -1;
    return false;
  }
  return true;
}

bool PosixRunLog::OpenFile() {
  // O_NONBLOCK: a pipe planted in the log's place must not hold the run.
  file_fd_ = openat(folder_fd_, kRunLogFileName,
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (file_fd_ < 0) return false;
  struct stat info {};
  // A second name for the file would let the log write into another one.
  if (fstat(file_fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      info.st_uid != geteuid()) {
    CloseFile();
    return false;
  }
  return true;
}

void PosixRunLog::CloseFile() {
  if (file_fd_ >= 0) close(file_fd_);
  file_fd_ = -1;
}

void PosixRunLog::Write(const std::string& event) {
  if (given_up_) return;
  if (file_fd_ < 0 && (!OpenFolder() || !OpenFile())) {
    given_up_ = true;
    return;
  }
  const std::string line = LineFor(event);
  struct stat info {};
  if (fstat(file_fd_, &info) == 0 && info.st_size > 0 &&
      static_cast<std::size_t>(info.st_size) + line.size() > limit_bytes_) {
    // Another run may have started a fresh log meanwhile: only the file
    // under the log's name, still too full, is moved aside.
    CloseFile();
    struct stat named {};
    if (fstatat(folder_fd_, kRunLogFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(named.st_mode) &&
        static_cast<std::size_t>(named.st_size) + line.size() > limit_bytes_) {
      renameat(folder_fd_, kRunLogFileName, folder_fd_, kOlderRunLogFileName);
    }
    if (!OpenFile()) {
      given_up_ = true;
      return;
    }
  }
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = write(file_fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a full disk costs the line, never the run
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace kv
