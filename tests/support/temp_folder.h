/*
 * Gives tests two scoped resources: TempFolder makes a uniquely named folder under the system temp
 * folder, builds paths and writes files below it, and deletes the whole tree when destroyed;
 * ScopedEnvironment sets or unsets one variable and restores its earlier value, or its absence,
 * when destroyed. Neither can be copied, so each cleanup runs once.
 */
#ifndef KV_TESTS_SUPPORT_TEMP_FOLDER_H_
#define KV_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kv {

// A fresh folder under the system's temp folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the name must be a
    // writable buffer.
    std::string name = (std::filesystem::temp_directory_path() / "kv-settings-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    // Errors are dropped because a destructor must not throw.
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

  // Writes `bytes` to a file below the folder, making folders on the way.
  std::string Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the object's lifetime.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied now because the setenv below may reuse the storage getenv points to.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // With no earlier value the variable is removed, not left set to the test's value.
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_TEMP_FOLDER_H_
