#ifndef KV_TESTS_SUPPORT_TEMP_DRIVE_FILE_SYSTEM_H_
#define KV_TESTS_SUPPORT_TEMP_DRIVE_FILE_SYSTEM_H_

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/posix_fs/posix_file_system.h"
#include "support/temp_folder.h"

namespace kv {

// The real file system over a temp folder standing in for the disk: drive
// C: is <root>/c (KORVANDEL_DRIVE_C is set for the object's lifetime),
// other paths are used as they are. Files are real, so backends and crash
// tests see true on-disk behaviour. The folder goes with the object unless
// it was given an existing one (a child process's).
class TempDriveFileSystem : public PosixFileSystem {
 public:
  TempDriveFileSystem()
      : owned_(std::in_place),
        root_(owned_->Path()),
        drive_c_("KORVANDEL_DRIVE_C", DriveC(root_)) {}
  explicit TempDriveFileSystem(std::filesystem::path existing_root)
      : root_(std::move(existing_root)), drive_c_("KORVANDEL_DRIVE_C", DriveC(root_)) {}

  const std::filesystem::path& Root() const { return root_; }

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

 private:
  static std::string DriveC(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "c");
    return (root / "c").string();
  }

  std::optional<TempFolder> owned_;
  std::filesystem::path root_;
  ScopedEnvironment drive_c_;
};

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_TEMP_DRIVE_FILE_SYSTEM_H_
