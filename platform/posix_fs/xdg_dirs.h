#ifndef KV_PLATFORM_POSIX_FS_XDG_DIRS_H_
#define KV_PLATFORM_POSIX_FS_XDG_DIRS_H_

#include <string>
#include <vector>

namespace kv {

// The value of an environment variable, "" when unset.
std::string EnvironmentValue(const char* name);

// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolder();

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
std::string UserConfigHome();

// The folders of $XDG_CONFIG_DIRS in their order of preference (absolute
// entries only), or /etc/xdg when it names none.
std::vector<std::string> SystemConfigDirs();

// $XDG_STATE_HOME, or ~/.local/state when it is unset or not absolute.
std::string UserStateHome();

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
std::string UserDataHome();

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_FS_XDG_DIRS_H_
