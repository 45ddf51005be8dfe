#ifndef KV_PLATFORM_APP_SETTINGS_H_
#define KV_PLATFORM_APP_SETTINGS_H_

#include <string>

namespace kv {

// The current user's per-application settings: text values addressed by
// application name, section and key.
class AppSettings {
 public:
  virtual ~AppSettings() = default;
  // The stored text, or `default_value` when there is none.
  virtual std::string GetSetting(const std::string& application, const std::string& section,
                                 const std::string& key, const std::string& default_value) = 0;
  virtual void SaveSetting(const std::string& application, const std::string& section,
                           const std::string& key, const std::string& value) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_APP_SETTINGS_H_
