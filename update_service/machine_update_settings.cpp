#include "update_service/machine_update_settings.h"

#include "settings/common_registry.h"

namespace kv {

MachineUpdateSettings ReadMachineUpdateSettings(CommonRegistry& registry) {
  MachineUpdateSettings settings;
  settings.publisher_key =
      registry.RegReadString(RegistryRoot::kLocalMachine, kMachineUpdateKeyPath, "PublisherKey", "");
  settings.program_folder =
      registry.RegReadString(RegistryRoot::kLocalMachine, kMachineUpdateKeyPath, "ProgramFolder", "");
  while (!settings.program_folder.empty() &&
         (settings.program_folder.back() == '\\' || settings.program_folder.back() == '/')) {
    settings.program_folder.pop_back();
  }
  return settings;
}

}  // namespace kv
