#ifndef KV_PLATFORM_FILE_SYSTEM_H_
#define KV_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/date_time.h"

namespace kv {

// A file opened for writing raw bytes; closed when destroyed.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes every byte or raises a run-time error (disk full: 61, other: 75).
  virtual void Write(const char* data, std::size_t size) = 0;
  // Pushes the written bytes to the disk (for crash-safe replacement).
  virtual void Sync() = 0;
};

// A file opened for reading raw bytes; closed when destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes; returns 0 at the end. Raises on a read error.
  virtual std::size_t Read(char* data, std::size_t size) = 0;
};

// The local disk. Every path may be a drive path as the program writes it
// ("c:\program files\korvandel\kv32.upd"): the backend maps the drive to a
// host folder and matches each component without regard to letter case
// when no exact match exists. Other paths are used as they are.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The host path a program path stands for (for backends and messages).
  virtual std::string HostPath(const std::string& path) = 0;

  // True when a file search for `pattern` finds an entry: a file or a
  // folder of that name, or, with "*" and "?" in the last component, any
  // entry those match. Never raises.
  virtual bool FindFirst(const std::string& pattern) = 0;

  // Length in bytes, or nothing when the file cannot be read.
  virtual std::optional<std::int64_t> FileLength(const std::string& path) = 0;

  // Last-modification time on the local clock, or nothing.
  virtual std::optional<DateTime> ModifiedTime(const std::string& path) = 0;

  // Opens for writing: a new file in place of whatever was there (a file,
  // or a link, which is removed and never written through), or (append)
  // the existing regular file written after its last byte (a link, a
  // reparse point or anything but a plain file there raises 75). Raises
  // 76 (path not found) for a missing folder, 70 (permission denied), 75
  // (path/file access error) otherwise.
  virtual std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) = 0;

  // Opens for reading. Raises 53 when the file does not exist.
  virtual std::unique_ptr<InputFile> OpenForRead(const std::string& path) = 0;

  // Removes a file; false when it was not there or could not be removed.
  virtual bool Delete(const std::string& path) = 0;

  // Puts `from` in the place of `to` in one step (a reader sees the old or
  // the new file, never a mix), after giving it `to`'s permission bits when
  // `to` is a plain file, and makes the change durable. A link at `to` is
  // replaced itself, never followed. Raises on failure.
  virtual void Replace(const std::string& from, const std::string& to) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_FILE_SYSTEM_H_
