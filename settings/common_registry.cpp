/*
 * Reads string values through the Registry interface. ReadWithinLimit opens the key, sizes and
 * fetches the value, checks its character count against kMaxSettingCharacters and cuts it at the
 * first NUL, giving nothing only when the value is over the limit. RegReadString and GetAppSetting
 * turn that nothing into kErrOverflow through Raise, while the Try variants pass it on. App
 * settings try the current user's key, then the local machine's, then the default.
 */
#include "settings/common_registry.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/run_time_error.h"

namespace kv {
namespace {

// UTF-8 characters: every byte that does not continue a sequence.
std::size_t CountCharacters(const char* data, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Bytes of the form 10xxxxxx continue a sequence, so C3 A9 counts as one character.
    if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Closes the key on every way out, an overflow included.
class OpenKeyGuard {
 public:
  OpenKeyGuard(Registry& registry, RegistryKey key) : registry_(registry), key_(key) {}
  // The guard is built only after OpenKey succeeds, so only an opened key is ever closed.
  ~OpenKeyGuard() { registry_.CloseKey(key_); }
  OpenKeyGuard(const OpenKeyGuard&) = delete;
  OpenKeyGuard& operator=(const OpenKeyGuard&) = delete;

 private:
  Registry& registry_;
  RegistryKey key_;
};

}  // namespace

std::string CommonRegistry::RegReadString(RegistryRoot root, const std::string& key_path,
                                          const std::string& value_name,
                                          const std::string& default_value) {
  std::optional<std::string> text = ReadWithinLimit(root, key_path, value_name, default_value);
  // Every other failure already yields the default, so nothing here means only an over-limit
  // value.
  if (!text) Raise(kErrOverflow);
  return std::move(*text);
}

std::optional<std::string> CommonRegistry::ReadWithinLimit(RegistryRoot root,
                                                           const std::string& key_path,
                                                           const std::string& value_name,
                                                           const std::string& default_value) {
  std::string result = default_value;
  RegistryKey key = 0;
  if (!registry_.OpenKey(root, key_path, key)) return result;
  OpenKeyGuard guard(registry_, key);

  std::uint32_t type = kRegNone;
  std::uint32_t size = 0;
  // The first query, with no buffer, asks only for the type and size; any type other than kRegSz
  // falls back to the default.
  if (!registry_.QueryValue(key, value_name, type, nullptr, size) || type != kRegSz) {
    return result;
  }
  std::vector<char> buffer(size);
  // A size of 0 skips the second query and leaves an empty buffer.
  if (size > 0 && !registry_.QueryValue(key, value_name, type, buffer.data(), size)) {
    return result;
  }
  // Keeps only as many bytes as the last query left in size.
  buffer.resize(size);

  std::size_t characters = CountCharacters(buffer.data(), buffer.size());
  // A stored terminating NUL is not counted, so 32766 characters plus a NUL pass and 32767 do not.
  if (!buffer.empty() && buffer.back() == '\0') --characters;
  if (characters > static_cast<std::size_t>(kMaxSettingCharacters)) return std::nullopt;

  std::size_t length = 0;
  while (length < buffer.size() && buffer[length] != '\0') ++length;
  // Empty text keeps the default, which makes a stored empty value count as missing.
  if (length > 0) result.assign(buffer.data(), length);
  return result;
}

const char* SettingOriginName(SettingOrigin origin) {
  switch (origin) {
    case SettingOrigin::kUser:
      return "user settings";
    case SettingOrigin::kMachine:
      return "machine settings";
    case SettingOrigin::kDefault:
      break;
  }
  // kDefault, and any value outside the three listed, both give "default".
  return "default";
}

std::optional<SettingValue> CommonRegistry::TryReadAppSetting(const std::string& section,
                                                              const std::string& key,
                                                              const std::string& default_value) {
  const std::string key_path = kAppSettingsKeyPath + section;
  // An empty default marks "not set" unambiguously: a stored value is never
  // empty, as an empty one counts as missing.
  for (const auto& [root, origin] :
       {std::pair{RegistryRoot::kCurrentUser, SettingOrigin::kUser},
        std::pair{RegistryRoot::kLocalMachine, SettingOrigin::kMachine}}) {
    // An empty default means an empty result marks this root as not set, so the search moves to
    // the next root.
    std::optional<std::string> text = ReadWithinLimit(root, key_path, key, "");
    // An over-limit value at the user root ends the search without consulting the machine root.
    if (!text) return std::nullopt;
    if (!text->empty()) return SettingValue{std::move(*text), origin};
  }
  // The caller's default is returned as given, without the character limit being applied.
  return SettingValue{default_value, SettingOrigin::kDefault};
}

std::string CommonRegistry::GetAppSetting(const std::string& section, const std::string& key,
                                          const std::string& default_value) {
  std::optional<SettingValue> value = TryReadAppSetting(section, key, default_value);
  if (!value) Raise(kErrOverflow);
  return std::move(value->text);
}

std::optional<std::string> CommonRegistry::TryGetAppSetting(const std::string& section,
                                                            const std::string& key,
                                                            const std::string& default_value) {
  std::optional<SettingValue> value = TryReadAppSetting(section, key, default_value);
  if (!value) return std::nullopt;
  return std::move(value->text);
}

}  // namespace kv
