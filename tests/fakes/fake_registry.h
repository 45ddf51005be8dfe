#ifndef KV_TESTS_FAKES_FAKE_REGISTRY_H_
#define KV_TESTS_FAKES_FAKE_REGISTRY_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/registry.h"

namespace kv {

// An in-memory registry. Keys and value names match exactly (tests write
// them as the program asks for them). Counts open handles so a test can
// see that every read closes what it opened.
class FakeRegistry : public Registry {
 public:
  struct Value {
    std::uint32_t type = kRegSz;
    std::string data;  // raw bytes, terminating NUL included for texts
  };

  // A text value as the registry stores it: the text and one NUL.
  void SetString(const std::string& key_path, const std::string& name, const std::string& text,
                 std::uint32_t type = kRegSz) {
    keys_[key_path][name] = Value{type, text + std::string(1, '\0')};
  }
  void SetRaw(const std::string& key_path, const std::string& name, std::uint32_t type,
              std::string bytes) {
    keys_[key_path][name] = Value{type, std::move(bytes)};
  }
  void AddKey(const std::string& key_path) { keys_[key_path]; }
  // A text value below HKEY_LOCAL_MACHINE; every other value is the user's.
  void SetMachineString(const std::string& key_path, const std::string& name,
                        const std::string& text) {
    SetString(kMachinePrefix + key_path, name, text);
  }

  int open_handles() const { return static_cast<int>(open_.size()); }
  int opens() const { return opens_; }

  bool OpenKey(RegistryRoot root, const std::string& key_path, RegistryKey& key) override {
    const std::string stored =
        root == RegistryRoot::kLocalMachine ? kMachinePrefix + key_path : key_path;
    if ((root != RegistryRoot::kCurrentUser && root != RegistryRoot::kLocalMachine) ||
        !keys_.count(stored)) {
      return false;
    }
    key = ++last_handle_;
    open_[key] = stored;
    ++opens_;
    return true;
  }

  bool QueryValue(RegistryKey key, const std::string& value_name, std::uint32_t& type, char* data,
                  std::uint32_t& size) override {
    const auto handle = open_.find(key);
    if (handle == open_.end()) return false;
    const auto& values = keys_[handle->second];
    const auto value = values.find(value_name);
    if (value == values.end()) return false;
    type = value->second.type;
    const auto needed = static_cast<std::uint32_t>(value->second.data.size());
    if (data != nullptr) {
      if (size < needed) return false;
      std::memcpy(data, value->second.data.data(), needed);
    }
    size = needed;
    return true;
  }

  void CloseKey(RegistryKey key) override { open_.erase(key); }

 private:
  static constexpr const char* kMachinePrefix = "HKLM:";
  std::map<std::string, std::map<std::string, Value>> keys_;
  std::map<RegistryKey, std::string> open_;
  RegistryKey last_handle_ = 0;
  int opens_ = 0;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_REGISTRY_H_
