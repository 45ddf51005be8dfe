#include "platform/posix_fs/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "common/run_time_error.h"
#include "platform/posix_fs/drive_path_map.h"
#include "platform/posix_fs/errno_error.h"
#include "platform/posix_fs/wildcard_match.h"

namespace kv {
namespace {

class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(std::shared_ptr<const SystemCalls> calls, int fd)
      : calls_(std::move(calls)), fd_(fd) {}
  ~PosixOutputFile() override { calls_->close(fd_); }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t written = calls_->write(fd_, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        RaiseForErrno(errno, FileAccess::kWrite);
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  void Sync() override {
    if (calls_->fsync(fd_) != 0) RaiseForErrno(errno, FileAccess::kWrite);
  }

 private:
  std::shared_ptr<const SystemCalls> calls_;
  int fd_;
};

class PosixInputFile : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::size_t Read(char* data, std::size_t size) override {
    while (true) {
      const ssize_t got = read(fd_, data, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) RaiseForErrno(errno, FileAccess::kRead);
    }
  }

 private:
  int fd_;
};

std::string ParentFolder(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

bool AnyEntryMatches(const std::string& folder, const std::string& pattern, bool ignore_case) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (MatchesWildcard(pattern, name, ignore_case)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

PosixFileSystem::PosixFileSystem() : PosixFileSystem(RealSystemCalls()) {}

PosixFileSystem::PosixFileSystem(SystemCalls calls)
    : calls_(std::make_shared<const SystemCalls>(std::move(calls))) {}

std::string PosixFileSystem::HostPath(const std::string& path) { return MapDrivePath(path); }

bool PosixFileSystem::FindFirst(const std::string& pattern) {
  try {
    const bool drive = IsDrivePath(pattern);
    const std::size_t split = pattern.find_last_of(drive ? "\\/" : "/");
    const std::size_t name_start = split == std::string::npos ? (drive ? 2 : 0) : split + 1;
    const std::string name = pattern.substr(name_start);
    // A search for a folder's trailing separator finds nothing.
    if (name.empty() || name == "." || name == "..") return false;
    if (!HasWildcards(name)) {
      struct stat info {};
      return lstat(MapDrivePath(pattern).c_str(), &info) == 0;
    }
    const std::string folder = name_start == 0 ? std::string(".") : pattern.substr(0, name_start);
    return AnyEntryMatches(MapDrivePath(folder), name, drive);
  } catch (...) {
    return false;
  }
}

std::optional<std::int64_t> PosixFileSystem::FileLength(const std::string& path) {
  struct stat info {};
  if (stat(MapDrivePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

std::optional<DateTime> PosixFileSystem::ModifiedTime(const std::string& path) {
  struct stat info {};
  if (stat(MapDrivePath(path).c_str(), &info) != 0) return std::nullopt;
  std::tm local{};
  const std::time_t when = info.st_mtime;
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::unique_ptr<OutputFile> PosixFileSystem::OpenForWrite(const std::string& path, bool append) {
  const SystemCalls& calls = *calls_;
  const std::string host = MapDrivePath(path);
  int fd = -1;
  if (append) {
    // No O_CREAT: continuing needs the part already there. Non-blocking,
    // so a pipe planted at the name cannot hold the open.
    fd = calls.open(host.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) RaiseForErrno(errno, FileAccess::kWrite);
    struct stat info {};
    // A second name for the file could be one outside the folder.
    if (calls.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
      calls.close(fd);
      Raise(kErrPathFileAccess);
    }
  } else {
    // Whatever has the name goes first (a link itself, not what it points
    // to); a name that comes back before the create makes it fail.
    if (calls.unlink(host.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
      RaiseForErrno(errno, FileAccess::kWrite);
    }
    fd = calls.open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) RaiseForErrno(errno, FileAccess::kWrite);
  }
  return std::make_unique<PosixOutputFile>(calls_, fd);
}

std::unique_ptr<InputFile> PosixFileSystem::OpenForRead(const std::string& path) {
  const int fd = open(MapDrivePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseForErrno(errno, FileAccess::kRead);
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    RaiseForErrno(EISDIR, FileAccess::kRead);
  }
  return std::make_unique<PosixInputFile>(fd);
}

bool PosixFileSystem::Delete(const std::string& path) {
  return calls_->unlink(MapDrivePath(path).c_str()) == 0;
}

void PosixFileSystem::Replace(const std::string& from, const std::string& to) {
  const SystemCalls& calls = *calls_;
  const std::string source = MapDrivePath(from);
  const std::string target = MapDrivePath(to);

  // The file moved into place must be the plain file written, not a link
  // planted at its name since.
  const int fd = calls.open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) RaiseForErrno(errno, FileAccess::kRead);
  struct stat moved {};
  if (calls.fstat(fd, &moved) != 0 || !S_ISREG(moved.st_mode)) {
    calls.close(fd);
    Raise(kErrPathFileAccess);
  }
  struct stat old_target {};
  int result = 0;
  // Only a plain file's bits carry over; a link's say nothing.
  if (calls.lstat(target.c_str(), &old_target) == 0 && S_ISREG(old_target.st_mode)) {
    result = calls.fchmod(fd, old_target.st_mode & 07777);
  }
  // The data is on the disk before the name points at it.
  if (result == 0) result = calls.fsync(fd);
  const int error = errno;
  calls.close(fd);
  if (result != 0) RaiseForErrno(error, FileAccess::kWrite);

  if (calls.rename(source.c_str(), target.c_str()) != 0) RaiseForErrno(errno, FileAccess::kWrite);
  SyncFolder(ParentFolder(target));
  // Something swapped in at the source's name between the check and the
  // rename is not left in the target's place.
  struct stat placed {};
  if (calls.lstat(target.c_str(), &placed) != 0 || placed.st_dev != moved.st_dev ||
      placed.st_ino != moved.st_ino) {
    calls.unlink(target.c_str());
    Raise(kErrPathFileAccess);
  }
}

// Makes a rename in `folder` durable.
void PosixFileSystem::SyncFolder(const std::string& folder) {
  const SystemCalls& calls = *calls_;
  const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) RaiseForErrno(errno, FileAccess::kWrite);
  const int result = calls.fsync(fd);
  const int error = errno;
  calls.close(fd);
  // Some file systems cannot sync a folder; the rename itself stands.
  if (result != 0 && error != EINVAL && error != EROFS) RaiseForErrno(error, FileAccess::kWrite);
}

}  // namespace kv
