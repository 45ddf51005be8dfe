#ifndef KV_PLATFORM_REGFILE_USER_AND_MACHINE_REGISTRY_H_
#define KV_PLATFORM_REGFILE_USER_AND_MACHINE_REGISTRY_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/regfile/reg_file_registry.h"
#include "platform/registry.h"

namespace kv {

// The machine's registry file: the first KORVANDEL/registry.reg found in
// the folders of $XDG_CONFIG_DIRS (/etc/xdg by default); "" when there is
// none.
std::string DefaultMachineRegistryFilePath();

// The registry over two export files: HKEY_LOCAL_MACHINE is read from the
// machine's file, which an administrator keeps for every user, and every
// other root from the user's own file.
class UserAndMachineRegistry : public Registry {
 public:
  explicit UserAndMachineRegistry(std::string user_file = DefaultRegistryFilePath(),
                                  std::string machine_file = DefaultMachineRegistryFilePath())
      : user_(std::move(user_file)), machine_(std::move(machine_file)) {}

  const std::string& UserFilePath() const { return user_.FilePath(); }
  // "" when the machine has no settings file.
  const std::string& MachineFilePath() const { return machine_.FilePath(); }

  bool OpenKey(RegistryRoot root, const std::string& key_path, RegistryKey& key) override;
  bool QueryValue(RegistryKey key, const std::string& value_name, std::uint32_t& type, char* data,
                  std::uint32_t& size) override;
  void CloseKey(RegistryKey key) override;

 private:
  struct OpenKeyOf {
    RegFileRegistry* file;
    RegistryKey key;
  };

  RegFileRegistry user_;
  RegFileRegistry machine_;
  // The two files number their keys independently: each key handed out is
  // one of ours, mapped to the file's own.
  std::map<RegistryKey, OpenKeyOf> open_keys_;
  RegistryKey last_key_ = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_REGFILE_USER_AND_MACHINE_REGISTRY_H_
