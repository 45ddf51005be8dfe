#ifndef KV_PLATFORM_REGISTRY_H_
#define KV_PLATFORM_REGISTRY_H_

#include <cstdint>
#include <string>

namespace kv {

// The predefined roots keys live under.
enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };

// Registry value type codes.
enum RegistryValueType : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegQword = 11,
};

// An open key; 0 is never a valid handle.
using RegistryKey = std::uint32_t;

// Read access to the settings registry. Texts, key paths and value names
// are UTF-8; text values (types 1, 2 and 7) come back as UTF-8 bytes with
// their NUL characters, the terminating NUL included. Key paths and value
// names are matched without regard to letter case.
class Registry {
 public:
  virtual ~Registry() = default;

  // Opens the existing key at `key_path` (components separated by "\")
  // below `root`; never creates one. False when the key is missing or
  // cannot be read.
  virtual bool OpenKey(RegistryRoot root, const std::string& key_path, RegistryKey& key) = 0;

  // With `data` null: sets `type` and `size` (in bytes) of the named value.
  // With `data`: also copies the value into `data`, which holds `size`
  // bytes, and sets `size` to the bytes copied; false when it is too small.
  // False when the value does not exist. An empty name is the key's
  // default value.
  virtual bool QueryValue(RegistryKey key, const std::string& value_name, std::uint32_t& type,
                          char* data, std::uint32_t& size) = 0;

  // Closes a key opened by OpenKey.
  virtual void CloseKey(RegistryKey key) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_REGISTRY_H_
