#ifndef KV_HTTPFILE_PROPERTY_STORE_H_
#define KV_HTTPFILE_PROPERTY_STORE_H_

#include <string>

#include "httpfile/variant.h"

namespace kv {

// The settings a container keeps for a component between runs.
class PropertyStore {
 public:
  virtual ~PropertyStore() = default;
  // The stored value of `key`, or `default_value` when there is none.
  virtual Variant Read(const std::string& key, const Variant& default_value) const = 0;
  // Stores `value`; a value equal to its default leaves no entry, so the
  // default can change later without stale copies.
  virtual void Write(const std::string& key, const Variant& value,
                     const Variant& default_value) = 0;
};

}  // namespace kv

#endif  // KV_HTTPFILE_PROPERTY_STORE_H_
