#ifndef KV_PLATFORM_POSIX_FS_POSIX_FILE_SYSTEM_H_
#define KV_PLATFORM_POSIX_FS_POSIX_FILE_SYSTEM_H_

#include "platform/file_system.h"

namespace kv {

// The local disk through the C library, with drive paths mapped by
// MapDrivePath. Wildcard searches in drive paths ignore letter case;
// other paths are taken exactly as given.
class PosixFileSystem : public FileSystem {
 public:
  std::string HostPath(const std::string& path) override;
  bool FindFirst(const std::string& pattern) override;
  std::optional<std::int64_t> FileLength(const std::string& path) override;
  std::optional<DateTime> ModifiedTime(const std::string& path) override;
  std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) override;
  std::unique_ptr<InputFile> OpenForRead(const std::string& path) override;
  bool Delete(const std::string& path) override;
  void Replace(const std::string& from, const std::string& to) override;
};

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_FS_POSIX_FILE_SYSTEM_H_
