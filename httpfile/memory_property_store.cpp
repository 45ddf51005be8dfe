/*
 * Keeps properties in an ordered map that Read looks up and Write fills or prunes.
 */
#include "httpfile/memory_property_store.h"

namespace kv {

Variant MemoryPropertyStore::Read(const std::string& key, const Variant& default_value) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? default_value : found->second;
}

void MemoryPropertyStore::Write(const std::string& key, const Variant& value,
                                const Variant& default_value) {
  // A value equal to its default is erased, so a later Read returns whatever default that caller
  // passes.
  if (value == default_value) {
    entries_.erase(key);
  } else {
    entries_[key] = value;
  }
}

}  // namespace kv
