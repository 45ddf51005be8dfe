#ifndef KV_PLATFORM_WIN32_FS_WIN32_FILE_SYSTEM_H_
#define KV_PLATFORM_WIN32_FS_WIN32_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace kv {

// The Windows file system. Paths are used as the program writes them
// ("c:\program files\korvandel\kv32.upd"); there is no drive mapping.
class Win32FileSystem : public FileSystem {
 public:
  // Called between two attempts to put a file in place while another
  // process (typically a virus scanner) has the target open. Returns false
  // to give up. The default waits 100 ms, for about five seconds in all.
  using RetryWait = std::function<bool(int attempt)>;

  Win32FileSystem();
  explicit Win32FileSystem(RetryWait retry_wait);

  std::string HostPath(const std::string& path) override;
  bool FindFirst(const std::string& pattern) override;
  std::optional<std::int64_t> FileLength(const std::string& path) override;
  std::optional<DateTime> ModifiedTime(const std::string& path) override;
  // A new file is made with CREATE_NEW after whatever had the name (a
  // file, a link, a junction; a real folder is refused) is removed itself.
  // Appending opens the file itself, never a link's target, and refuses
  // a reparse point or a file with a second name (75).
  std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) override;
  std::unique_ptr<InputFile> OpenForRead(const std::string& path) override;
  bool Delete(const std::string& path) override;
  // MoveFileExW with replace and write-through; a target held open by
  // another process is retried through the RetryWait before it counts. A
  // link or junction at the target is removed first, and only a plain
  // target passes its hidden and system marks on.
  void Replace(const std::string& from, const std::string& to) override;

 private:
  RetryWait retry_wait_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_FS_WIN32_FILE_SYSTEM_H_
