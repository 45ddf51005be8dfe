/*
 * Walks a fixed table of settings, reads each without throwing and writes one run-log line per
 * setting: unreadable, default, only the size for key material, or the quoted text with where it
 * came from.
 */
#include "app/shared/settings_log.h"

#include <optional>
#include <string>

namespace kv {
namespace {

struct LoggedSetting {
  const char* section;
  const char* key;
  bool key_material;  // logged as set or not, never as text
};

// The order here is the order of the log lines; a setting appears in the log only if listed, and
// key_material must be true wherever its text may not be written.
constexpr LoggedSetting kLoggedSettings[] = {
    {"General", "AppPath", false},      {"General", "AutoUpdate", false},
    {"Update", "ServerHost", false},    {"Update", "HttpPort", false},
    {"Update", "FtpPort", false},       {"Update", "FtpUser", false},
    {"Update", "FtpRequireTls", false}, {"Update", "FtpCaFile", false},
    {"Update", "PublisherKey", true},   {"Support", "EMail", false},
    {"Support", "Telephone", false},
};

}  // namespace

void LogSettingsInForce(CommonRegistry& settings, RunLog& log) {
  for (const LoggedSetting& setting : kLoggedSettings) {
    const std::string name = std::string("setting ") + setting.section + "\\" + setting.key;
    const std::optional<SettingValue> value = settings.TryReadAppSetting(setting.section,
                                                                         setting.key, "");
    // An empty result is logged as too long rather than thrown, so one bad value still lets the
    // rest be logged.
    if (!value) {
      log.Write(name + ": too long to read (error 6 where it is used)");
    } else if (value->origin == SettingOrigin::kDefault) {
      log.Write(name + ": not set (default)");
    } else if (setting.key_material) {
      // For key material only the byte count is written, for example a 32-byte value logs "set, 32
      // bytes".
      log.Write(name + ": set, " + std::to_string(value->text.size()) + " bytes (" +
                SettingOriginName(value->origin) + ")");
    } else {
      log.Write(name + " = \"" + value->text + "\" (" + SettingOriginName(value->origin) + ")");
    }
  }
}

}  // namespace kv
