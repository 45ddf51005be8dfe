#ifndef KV_PLATFORM_WIN32_REGISTRY_WIN32_REGISTRY_H_
#define KV_PLATFORM_WIN32_REGISTRY_WIN32_REGISTRY_H_

#include <cstdint>
#include <map>
#include <string>

#include "platform/registry.h"

namespace kv {

// The Windows registry, read only, through the wide-character API. Key
// paths and value names arrive as UTF-8; a text value (REG_SZ) is handed
// out as UTF-8 with its terminating NUL, so the core sees the same bytes
// as from a registry file. Other value types pass through as stored.
class Win32Registry : public Registry {
 public:
  Win32Registry() = default;
  ~Win32Registry() override;
  Win32Registry(const Win32Registry&) = delete;
  Win32Registry& operator=(const Win32Registry&) = delete;

  bool OpenKey(RegistryRoot root, const std::string& key_path, RegistryKey& key) override;
  bool QueryValue(RegistryKey key, const std::string& value_name, std::uint32_t& type, char* data,
                  std::uint32_t& size) override;
  void CloseKey(RegistryKey key) override;

 private:
  // Open system key handles (HKEY) by the number handed out for them.
  std::map<RegistryKey, void*> open_keys_;
  RegistryKey last_key_ = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_REGISTRY_WIN32_REGISTRY_H_
