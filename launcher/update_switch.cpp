#include "launcher/update_switch.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/numeric_text.h"
#include "settings/common_registry.h"

namespace kv {
namespace {

constexpr const char* kSection = "General";
constexpr const char* kKey = "AutoUpdate";
constexpr const char* kDefault = "0";
constexpr std::int16_t kOn = 1;

}  // namespace

bool UpdatingSwitchedOn(const AppSettingReader& get_app_setting) {
  return TextToInteger16(get_app_setting(kSection, kKey, kDefault)) == kOn;
}

bool UpdatingPlainlySwitchedOff(CommonRegistry& settings) {
  const std::optional<std::string> stored = settings.TryGetAppSetting(kSection, kKey, kDefault);
  if (!stored) return false;
  const std::optional<std::int16_t> value = TryTextToInteger16(*stored);
  return value && *value != kOn;
}

}  // namespace kv
