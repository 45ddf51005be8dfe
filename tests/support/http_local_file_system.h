/*
 * Backs the FileSystem interface with real host files for tests. Paths pass through unchanged, and
 * writes go through stdio FILE handles wrapped in LocalOutputFile. Existence, length, delete and
 * rename query the disk directly, while ModifiedTime always reports no time and OpenForRead always
 * raises kErrFileNotFound. OpenForWrite counts its calls in opened_for_write so a test can see how
 * often a file was opened.
 */
#ifndef KV_TESTS_SUPPORT_HTTP_LOCAL_FILE_SYSTEM_H_
#define KV_TESTS_SUPPORT_HTTP_LOCAL_FILE_SYSTEM_H_

// The few FileSystem members the HTTP file component uses, over real files
// with host paths as they are.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/run_time_error.h"
#include "platform/file_system.h"

namespace kv::testing {

// Takes ownership of the FILE handle it is given and closes it on destruction, so copying is
// deleted to keep the handle closed exactly once.
class LocalOutputFile : public OutputFile {
 public:
  explicit LocalOutputFile(std::FILE* file) : file_(file) {}
  ~LocalOutputFile() override { std::fclose(file_); }
  LocalOutputFile(const LocalOutputFile&) = delete;
  LocalOutputFile& operator=(const LocalOutputFile&) = delete;
  void Write(const char* data, std::size_t size) override {
    // A short write raises instead of returning a count, so a caller never carries on after a
    // partial write.
    if (std::fwrite(data, 1, size, file_) != size) Raise(61);
  }
  // fflush only hands stdio's buffer to the operating system; it does not force the data onto the
  // disk.
  void Sync() override { std::fflush(file_); }

 private:
  std::FILE* file_;
};

class LocalFileSystem : public FileSystem {
 public:
  std::string HostPath(const std::string& path) override { return path; }
  // The pattern is checked as a plain path with no wildcard matching, and any filesystem error
  // counts as not found.
  bool FindFirst(const std::string& pattern) override {
    std::error_code ignored;
    return std::filesystem::exists(pattern, ignored);
  }
  std::optional<std::int64_t> FileLength(const std::string& path) override {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return static_cast<std::int64_t>(size);
  }
  std::optional<DateTime> ModifiedTime(const std::string&) override { return std::nullopt; }
  std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) override {
    ++opened_for_write;
    // Append mode "ab" keeps existing content, while "wb" truncates the file or creates it.
    std::FILE* file = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (file == nullptr) {
      std::error_code ignored;
      const auto folder = std::filesystem::path(path).parent_path();
      // The raised error depends on the parent folder. For "a/b.txt" with no folder "a", it raises
      // kErrPathNotFound. A bare name, or a folder that exists, gives the other code.
      Raise(folder.empty() || std::filesystem::is_directory(folder, ignored) ? 75
                                                                             : kErrPathNotFound);
    }
    return std::make_unique<LocalOutputFile>(file);
  }
  std::unique_ptr<InputFile> OpenForRead(const std::string&) override { Raise(kErrFileNotFound); }
  bool Delete(const std::string& path) override {
    std::error_code ignored;
    return std::filesystem::remove(path, ignored);
  }
  void Replace(const std::string& from, const std::string& to) override {
    std::filesystem::rename(from, to);
  }

  // Incremented before fopen, so calls that go on to raise are counted too.
  int opened_for_write = 0;
};

}  // namespace kv::testing

#endif  // KV_TESTS_SUPPORT_HTTP_LOCAL_FILE_SYSTEM_H_
