#ifndef KV_PLATFORM_REGFILE_REG_FILE_REGISTRY_H_
#define KV_PLATFORM_REGFILE_REG_FILE_REGISTRY_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/regfile/reg_file_parser.h"
#include "platform/registry.h"

namespace kv {

// The per-user registry file: KORVANDEL_REGISTRY_FILE when set, else
// $XDG_CONFIG_HOME/KORVANDEL/registry.reg (~/.config/... by default).
std::string DefaultRegistryFilePath();

// The registry backed by one registry export file. The file is read when
// the first key is opened and kept: one run sees one state of its settings
// however often it asks, and a large file costs one read. A missing or
// unreadable file holds no keys. Read only.
class RegFileRegistry : public Registry {
 public:
  explicit RegFileRegistry(std::string file_path = DefaultRegistryFilePath())
      : file_path_(std::move(file_path)) {}

  // The file it reads (named in the run log).
  const std::string& FilePath() const { return file_path_; }

  bool OpenKey(RegistryRoot root, const std::string& key_path, RegistryKey& key) override;
  bool QueryValue(RegistryKey key, const std::string& value_name, std::uint32_t& type, char* data,
                  std::uint32_t& size) override;
  void CloseKey(RegistryKey key) override;

 private:
  std::string file_path_;
  std::optional<RegFileContents> contents_;
  std::map<RegistryKey, RegFileValues> open_keys_;
  RegistryKey last_key_ = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_REGFILE_REG_FILE_REGISTRY_H_
