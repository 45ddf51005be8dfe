/*
 * Every operation first sends its path through HostPath, so drive paths land under root_ and other
 * paths touch the host disk directly. Writes and reads go through the private Output and Input
 * classes, which each own one POSIX descriptor and close it when destroyed. Failures surface as
 * RunTimeError numbers, mapped from errno by RaiseFor or fixed per call. The default constructor
 * creates and owns a fresh folder, while the path constructor only borrows one.
 */
#ifndef KV_TESTS_SUPPORT_FTP_TEMP_FILE_SYSTEM_H_
#define KV_TESTS_SUPPORT_FTP_TEMP_FILE_SYSTEM_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "common/run_time_error.h"
#include "platform/file_system.h"

namespace kv {

// A real temp folder standing in for the disk: drive paths
// ("c:\program files\korvandel\x") live under <root>/c/program files/...,
// other paths are used as they are. Files are real, so backends and
// crash tests see true on-disk behaviour. Removed with the object.
class FtpTempFileSystem : public FileSystem {
 public:
  FtpTempFileSystem() {
    // mkdtemp overwrites the XXXXXX in place in the string's buffer, so afterwards pattern names
    // the folder it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  // An existing folder, left in place afterwards (for a child process).
  explicit FtpTempFileSystem(std::filesystem::path existing_root)
      : root_(std::move(existing_root)), owned_(false) {}
  ~FtpTempFileSystem() override {
    // The error_code overload keeps the destructor from throwing; if removal fails, the folder
    // stays behind.
    std::error_code ignored;
    if (owned_) std::filesystem::remove_all(root_, ignored);
  }

  const std::filesystem::path& Root() const { return root_; }

  std::string HostPath(const std::string& path) override {
    // Example: "C:\Dir\x.upd" becomes <root>/c/Dir/x.upd. Only the drive letter is lowercased, and
    // the rest keeps its case. "c:" or "c:x" fails the length or separator test and is returned
    // unchanged.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/')) {
      std::string rest = path.substr(3);
      for (char& c : rest) {
        if (c == '\\') c = '/';
      }
      return (root_ / std::string(1, static_cast<char>(std::tolower(path[0]))) / rest).string();
    }
    return path;
  }

  // Creates the folder of a drive path (the program never does).
  void MakeFolder(const std::string& path) { std::filesystem::create_directories(HostPath(path)); }
  void WriteText(const std::string& path, const std::string& content) {
    std::ofstream(HostPath(path), std::ios::binary) << content;
  }
  std::string ReadText(const std::string& path) {
    std::ifstream in(HostPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(HostPath(path)); }

  // The pattern is tested as a literal path, so a wildcard matches only a file whose name contains
  // it.
  bool FindFirst(const std::string& pattern) override { return Exists(pattern); }
  std::optional<std::int64_t> FileLength(const std::string& path) override {
    std::error_code error;
    // With the error_code overload, a missing or unreadable file yields nullopt instead of an
    // exception.
    const auto size = std::filesystem::file_size(HostPath(path), error);
    if (error) return std::nullopt;
    return static_cast<std::int64_t>(size);
  }
  std::optional<DateTime> ModifiedTime(const std::string&) override { return std::nullopt; }

  std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) override {
    // Append opens at the end, and otherwise truncates. A new file gets mode 0644, less the umask.
    const int fd = ::open(HostPath(path).c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0) RaiseFor(errno);
    return std::make_unique<Output>(fd);
  }
  std::unique_ptr<InputFile> OpenForRead(const std::string& path) override {
    const int fd = ::open(HostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    // Every open failure on read reports kErrFileNotFound, whatever errno says.
    if (fd < 0) Raise(kErrFileNotFound);
    return std::make_unique<Input>(fd);
  }
  bool Delete(const std::string& path) override { return ::unlink(HostPath(path).c_str()) == 0; }
  void Replace(const std::string& from, const std::string& to) override {
    const std::string host_from = HostPath(from);
    const std::string host_to = HostPath(to);
    struct stat target {};
    // The target's permission bits are copied onto the source before the rename, so the result
    // keeps them. With no target, the source keeps its own bits.
    if (::stat(host_to.c_str(), &target) == 0) {
      ::chmod(host_from.c_str(), target.st_mode & 07777);
    }
    if (::rename(host_from.c_str(), host_to.c_str()) != 0) RaiseFor(errno);
    const std::string folder = std::filesystem::path(host_to).parent_path().string();
    // Syncing the folder makes the rename itself durable. If the folder cannot be opened, that
    // step is silently skipped.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }

 private:
  [[noreturn]] static void RaiseFor(int error) {
    // Any other errno becomes error 75.
    if (error == ENOENT || error == ENOTDIR) Raise(kErrPathNotFound);
    if (error == EACCES || error == EPERM) Raise(kErrPermissionDenied);
    throw RunTimeError(75, "Path/File access error");
  }

  class Output : public OutputFile {
   public:
    explicit Output(int fd) : fd_(fd) {}
    ~Output() override { ::close(fd_); }
    void Write(const char* data, std::size_t size) override {
      while (size > 0) {
        // write may take fewer bytes than asked. The loop advances by n until size reaches 0, and
        // retries on EINTR.
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
          if (errno == EINTR) continue;
          throw RunTimeError(errno == ENOSPC ? 61 : 75, "write failed");
        }
        data += n;
        size -= static_cast<std::size_t>(n);
      }
    }
    void Sync() override { ::fsync(fd_); }

   private:
    int fd_;
  };

  class Input : public InputFile {
   public:
    explicit Input(int fd) : fd_(fd) {}
    ~Input() override { ::close(fd_); }
    std::size_t Read(char* data, std::size_t size) override {
      for (;;) {
        const ssize_t n = ::read(fd_, data, size);
        // 0 means end of file and is returned as is. EINTR retries, and any other failure raises
        // 57.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw RunTimeError(57, "Device I/O error");
      }
    }

   private:
    int fd_;
  };

  std::filesystem::path root_;
  bool owned_ = true;
};

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_FTP_TEMP_FILE_SYSTEM_H_
