#ifndef KV_PLATFORM_QT_QT_APP_SETTINGS_H_
#define KV_PLATFORM_QT_QT_APP_SETTINGS_H_

#include <string>

#include "platform/app_settings.h"

namespace kv {

// Per-user application settings in Qt's settings files: one file per
// application ($XDG_CONFIG_HOME/<application>.conf), a group per section.
class QtAppSettings : public AppSettings {
 public:
  std::string GetSetting(const std::string& application, const std::string& section,
                         const std::string& key, const std::string& default_value) override;
  void SaveSetting(const std::string& application, const std::string& section,
                   const std::string& key, const std::string& value) override;
};

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_APP_SETTINGS_H_
