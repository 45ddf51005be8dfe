#ifndef KV_SETTINGS_COMMON_REGISTRY_H_
#define KV_SETTINGS_COMMON_REGISTRY_H_

#include <optional>
#include <string>

#include "platform/registry.h"

namespace kv {

// The product's key, below HKEY_CURRENT_USER for the user's settings and
// below HKEY_LOCAL_MACHINE for the machine's; a section name follows the
// final backslash directly.
inline constexpr const char* kAppSettingsKeyPath = "Software\\QVD\\KORVANDEL\\";

// The longest text value the reader takes, in characters.
inline constexpr int kMaxSettingCharacters = 32766;

// Where a setting's value came from.
enum class SettingOrigin { kUser, kMachine, kDefault };

// "user settings", "machine settings", "default": for the run log.
const char* SettingOriginName(SettingOrigin origin);

struct SettingValue {
  std::string text;
  SettingOrigin origin = SettingOrigin::kDefault;
};

// Reads the client's text settings. Only reads: nothing is ever written.
// A value the user has not set (missing, empty or of another type) is taken
// from the machine's settings, so an administrator configures every user of
// a machine at once while each user can still set a value of their own.
class CommonRegistry {
 public:
  explicit CommonRegistry(Registry& registry) : registry_(registry) {}

  // The text of the string value (type 1) `value_name` of the key at
  // `key_path` below `root`, up to its first NUL; `default_value` when the
  // key or value is missing, the value has another type, or its text is
  // empty. The text is returned as stored (blanks kept). A value of more
  // than kMaxSettingCharacters characters raises error 6. The key is
  // opened and closed within the call.
  std::string RegReadString(RegistryRoot root, const std::string& key_path,
                            const std::string& value_name, const std::string& default_value);

  // The setting at kAppSettingsKeyPath + section: the user's value, else the
  // machine's, else `default_value`; RegReadString's rules for each.
  std::string GetAppSetting(const std::string& section, const std::string& key,
                            const std::string& default_value);

  // GetAppSetting without raising: nothing for a value over the limit.
  std::optional<std::string> TryGetAppSetting(const std::string& section, const std::string& key,
                                              const std::string& default_value);

  // GetAppSetting's value with where it came from; nothing for a value over
  // the limit.
  std::optional<SettingValue> TryReadAppSetting(const std::string& section, const std::string& key,
                                                const std::string& default_value);

 private:
  // RegReadString's reading; nothing where it raises.
  std::optional<std::string> ReadWithinLimit(RegistryRoot root, const std::string& key_path,
                                             const std::string& value_name,
                                             const std::string& default_value);

  Registry& registry_;
};

}  // namespace kv

#endif  // KV_SETTINGS_COMMON_REGISTRY_H_
