#ifndef KV_PLATFORM_WIN32_REGISTRY_WIN32_APP_SETTINGS_H_
#define KV_PLATFORM_WIN32_REGISTRY_WIN32_APP_SETTINGS_H_

#include <string>

#include "platform/app_settings.h"

namespace kv {

// Per-user application settings in the registry: text values under
// HKEY_CURRENT_USER\<kAppSettingsRoot>\<application>\<section>, where the
// programs of that family keep theirs, so a value is shared with them.
class Win32AppSettings : public AppSettings {
 public:
  static constexpr const char* kAppSettingsRoot = "Software\\VB and VBA Program Settings";

  std::string GetSetting(const std::string& application, const std::string& section,
                         const std::string& key, const std::string& default_value) override;
  void SaveSetting(const std::string& application, const std::string& section,
                   const std::string& key, const std::string& value) override;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_REGISTRY_WIN32_APP_SETTINGS_H_
