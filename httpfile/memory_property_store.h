#ifndef KV_HTTPFILE_MEMORY_PROPERTY_STORE_H_
#define KV_HTTPFILE_MEMORY_PROPERTY_STORE_H_

#include <map>
#include <string>

#include "httpfile/property_store.h"

namespace kv {

// A property store held in memory; hosts copy it to and from their own
// settings file.
class MemoryPropertyStore : public PropertyStore {
 public:
  Variant Read(const std::string& key, const Variant& default_value) const override;
  void Write(const std::string& key, const Variant& value, const Variant& default_value) override;

  const std::map<std::string, Variant>& Entries() const { return entries_; }
  void Set(const std::string& key, const Variant& value) { entries_[key] = value; }

 private:
  std::map<std::string, Variant> entries_;
};

}  // namespace kv

#endif  // KV_HTTPFILE_MEMORY_PROPERTY_STORE_H_
