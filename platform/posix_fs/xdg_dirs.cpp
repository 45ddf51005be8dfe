/*
 * Finds the user's home folder and the base folders for configuration, state and data from the
 * environment. When a variable is unset or relative, it falls back to a folder below the home. The
 * system configuration list is split from a colon-separated variable.
 */
#include "platform/posix_fs/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kv {
namespace {

std::string BaseFolder(const char* variable, const char* fallback_below_home) {
  const std::string value = EnvironmentValue(variable);
  // Relative values are invalid by the base-folder rules and ignored.
  if (!value.empty() && value.front() == '/') return value;
  // If HOME is empty and no password entry is found, HomeFolder gives "", and the result is the
  // bare suffix, such as "/.config".
  return HomeFolder() + fallback_below_home;
}

}  // namespace

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string HomeFolder() {
  std::string home = EnvironmentValue("HOME");
  if (!home.empty()) return home;
  // Holds the password entry's strings; a failed or missing lookup leaves home empty.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && result->pw_dir != nullptr) {
    home = result->pw_dir;
  }
  return home;
}

std::string UserConfigHome() { return BaseFolder("XDG_CONFIG_HOME", "/.config"); }

std::string UserStateHome() { return BaseFolder("XDG_STATE_HOME", "/.local/state"); }

std::vector<std::string> SystemConfigDirs() {
  std::vector<std::string> dirs;
  const std::string value = EnvironmentValue("XDG_CONFIG_DIRS");
  std::size_t start = 0;
  // The <= also visits the piece after a trailing colon: "/a::b:" yields only "/a", because empty
  // and relative pieces are dropped.
  while (start <= value.size()) {
    std::size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    const std::string entry = value.substr(start, end - start);
    if (!entry.empty() && entry.front() == '/') dirs.push_back(entry);
    start = end + 1;
  }
  if (dirs.empty()) dirs.emplace_back("/etc/xdg");
  return dirs;
}

std::string UserDataHome() { return BaseFolder("XDG_DATA_HOME", "/.local/share"); }

}  // namespace kv
