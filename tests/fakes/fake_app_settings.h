/*
 * AppSettings held in memory: every saved value sits in one map under a key joined from its three
 * parts, and a read returns the saved value or, if none was saved, the caller's default.
 */
#ifndef KV_TESTS_FAKES_FAKE_APP_SETTINGS_H_
#define KV_TESTS_FAKES_FAKE_APP_SETTINGS_H_

#include <map>
#include <string>

#include "platform/app_settings.h"

namespace kv {

// Settings in memory, keyed "application/section/key".
class FakeAppSettings : public AppSettings {
 public:
  std::string GetSetting(const std::string& application, const std::string& section,
                         const std::string& key, const std::string& default_value) override {
    auto it = values.find(Key(application, section, key));
    return it == values.end() ? default_value : it->second;
  }
  void SaveSetting(const std::string& application, const std::string& section,
                   const std::string& key, const std::string& value) override {
    values[Key(application, section, key)] = value;
  }

  // For example, Key("a", "s", "k") is "a/s/k".
  static std::string Key(const std::string& application, const std::string& section,
                         const std::string& key) {
    return application + "/" + section + "/" + key;
  }

  // Public so a test can seed values before the code reads them, or inspect what it saved.
  std::map<std::string, std::string> values;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_APP_SETTINGS_H_
