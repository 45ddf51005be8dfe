/*
 * Routes each open to the machine or the user RegFileRegistry by root and wraps that file's handle
 * in one of its own in open_keys_. QueryValue and CloseKey are then forwarded to the file that
 * issued the handle.
 */
#include "platform/regfile/user_and_machine_registry.h"

#include <sys/stat.h>

#include "platform/posix_fs/xdg_dirs.h"

namespace kv {

std::string DefaultMachineRegistryFilePath() {
  // Folders are tried in SystemConfigDirs order, and only a regular file counts.
  for (const std::string& folder : SystemConfigDirs()) {
    const std::string path = folder + "/KORVANDEL/registry.reg";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
  }
  return "";
}

bool UserAndMachineRegistry::OpenKey(RegistryRoot root, const std::string& key_path,
                                     RegistryKey& key) {
  RegFileRegistry& file = root == RegistryRoot::kLocalMachine ? machine_ : user_;
  // An empty path means there is no file, as when the machine has none, so every key under that
  // root fails to open.
  if (file.FilePath().empty()) return false;
  RegistryKey inner = 0;
  if (!file.OpenKey(root, key_path, inner)) return false;
  do {
    ++last_key_;
  } while (last_key_ == 0 || open_keys_.count(last_key_));
  key = last_key_;
  open_keys_[key] = {&file, inner};
  return true;
}

bool UserAndMachineRegistry::QueryValue(RegistryKey key, const std::string& value_name,
                                        std::uint32_t& type, char* data, std::uint32_t& size) {
  const auto open = open_keys_.find(key);
  if (open == open_keys_.end()) return false;
  return open->second.file->QueryValue(open->second.key, value_name, type, data, size);
}

void UserAndMachineRegistry::CloseKey(RegistryKey key) {
  const auto open = open_keys_.find(key);
  if (open == open_keys_.end()) return;
  open->second.file->CloseKey(open->second.key);
  open_keys_.erase(open);
}

}  // namespace kv
