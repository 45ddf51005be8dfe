/*
 * Wraps C stdio files as the tool's InputFile and OutputFile, turning stdio failures into
 * RunTimeError with fixed codes. Each wrapper owns its FILE through FilePtr, which closes it when
 * the wrapper is destroyed. Writes go through stdio's buffer, and Sync pushes them out with
 * fflush.
 */
#include "tools/host_files.h"

#include <cerrno>

#include "common/run_time_error.h"

namespace kv {
namespace {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

class HostInput : public InputFile {
 public:
  explicit HostInput(FilePtr file) : file_(std::move(file)) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t got = std::fread(data, 1, size, file_.get());
    // fread returns 0 both at end of file and on error, so ferror tells them apart; a read that
    // returned some bytes passes them on.
    if (got == 0 && std::ferror(file_.get())) throw RunTimeError(kErrDeviceIo, "Device I/O error");
    return got;
  }

 private:
  FilePtr file_;
};

class HostOutput : public OutputFile {
 public:
  explicit HostOutput(FilePtr file) : file_(std::move(file)) {}
  void Write(const char* data, std::size_t size) override {
    // A short fwrite is treated as failure, with no retry for the remainder.
    if (std::fwrite(data, 1, size, file_.get()) != size) {
      throw RunTimeError(kErrPathFileAccess, "Path/File access error");
    }
  }
  void Sync() override {
    if (std::fflush(file_.get()) != 0) throw RunTimeError(kErrPathFileAccess, "Path/File access error");
  }

 private:
  FilePtr file_;
};

}  // namespace

std::unique_ptr<InputFile> OpenHostInput(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) throw RunTimeError(kErrFileNotFound, "File not found: " + path);
  return std::make_unique<HostInput>(std::move(file));
}

std::unique_ptr<OutputFile> OpenHostOutput(const std::string& path, bool replace) {
  // "x": the check for an existing file and the creation are one step.
  FilePtr file(std::fopen(path.c_str(), replace ? "wb" : "wbx"));
  // errno is checked only after the exclusive open fails; other failures fall through to the
  // generic write error.
  if (!file && !replace && errno == EEXIST) {
    throw RunTimeError(kErrFileExists, "File already exists: " + path);
  }
  if (!file) throw RunTimeError(kErrPathFileAccess, "Cannot write: " + path);
  return std::make_unique<HostOutput>(std::move(file));
}

}  // namespace kv
