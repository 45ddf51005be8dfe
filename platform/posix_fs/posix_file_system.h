#ifndef KV_PLATFORM_POSIX_FS_POSIX_FILE_SYSTEM_H_
#define KV_PLATFORM_POSIX_FS_POSIX_FILE_SYSTEM_H_

#include <memory>

#include "platform/file_system.h"
#include "platform/posix_fs/system_calls.h"

namespace kv {

// The local disk through the C library, with drive paths mapped by
// MapDrivePath. Wildcard searches in drive paths ignore letter case;
// other paths are taken exactly as given. Writes never go through a link:
// a new file is made after removing whatever had its name, appending
// takes only a plain file with a single name, and a replace moves the
// file itself over the target's name.
class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();
  // Over other system calls (tests: recording, failing).
  explicit PosixFileSystem(SystemCalls calls);

  std::string HostPath(const std::string& path) override;
  bool FindFirst(const std::string& pattern) override;
  std::optional<std::int64_t> FileLength(const std::string& path) override;
  std::optional<DateTime> ModifiedTime(const std::string& path) override;
  std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) override;
  std::unique_ptr<InputFile> OpenForRead(const std::string& path) override;
  bool Delete(const std::string& path) override;
  void Replace(const std::string& from, const std::string& to) override;

 private:
  void SyncFolder(const std::string& folder);

  // Shared with the open files, which may outlive this object.
  std::shared_ptr<const SystemCalls> calls_;
};

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_FS_POSIX_FILE_SYSTEM_H_
