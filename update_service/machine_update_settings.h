#ifndef KV_UPDATE_SERVICE_MACHINE_UPDATE_SETTINGS_H_
#define KV_UPDATE_SERVICE_MACHINE_UPDATE_SETTINGS_H_

#include <string>

namespace kv {

class CommonRegistry;

// The machine's key the setup writes for the update service, below
// HKEY_LOCAL_MACHINE. Users cannot write it, unlike their own settings.
inline constexpr const char* kMachineUpdateKeyPath = "Software\\QVD\\KORVANDEL\\Update";

// What the update service trusts: only what an administrator recorded.
struct MachineUpdateSettings {
  std::string publisher_key;   // PEM text; empty: every package is refused
  std::string program_folder;  // the installation folder; empty: nothing is served
};

// Reads "PublisherKey" and "ProgramFolder" of the machine's key; never
// anything of the user's. A trailing backslash of the folder is dropped.
MachineUpdateSettings ReadMachineUpdateSettings(CommonRegistry& registry);

}  // namespace kv

#endif  // KV_UPDATE_SERVICE_MACHINE_UPDATE_SETTINGS_H_
