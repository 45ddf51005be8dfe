/*
 * Checks PathInMessage, which adds the host form of a path after a carriage return, in
 * parentheses, only when a file system is given and its host path differs from the path.
 */
#include "launcher/path_in_message.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_file_system.h"

namespace kv {
namespace {

// Drive C stands for a host folder, as on Linux.
class MappedDrive : public FakeFileSystem {
 public:
  std::string HostPath(const std::string& path) override {
    if (path.rfind("C:\\", 0) != 0) return path;
    // Drops the three characters "C:\", so C:\Program Files\kv32.exe becomes
    // /home/u/drive_c/Program Files/kv32.exe once the loop below turns its backslashes into
    // slashes.
    std::string host = "/home/u/drive_c/" + path.substr(3);
    for (char& c : host) {
      if (c == '\\') c = '/';
    }
    return host;
  }
};

TEST(PathInMessage, AddsTheHostPathOnALineOfItsOwnOnlyWhereItDiffers) {
  MappedDrive mapped;
  FakeFileSystem unmapped;  // Windows: a path is its own host path
  const struct {
    FileSystem* files;
    std::string path;
    std::string text;
  } cases[] = {
      {&mapped, "C:\\Program Files\\kv32.exe",
       "C:\\Program Files\\kv32.exe\r(on this computer: /home/u/drive_c/Program Files/kv32.exe)"},
      {&mapped, "/opt/kv32.exe", "/opt/kv32.exe"},
      {&unmapped, "C:\\Program Files\\kv32.exe", "C:\\Program Files\\kv32.exe"},
      {nullptr, "C:\\Program Files\\kv32.exe", "C:\\Program Files\\kv32.exe"},
  };
  // A null file system gives the bare path, the same result as an unmapped one.
  for (const auto& c : cases) EXPECT_EQ(PathInMessage(c.files, c.path), c.text) << c.path;
}

}  // namespace
}  // namespace kv
