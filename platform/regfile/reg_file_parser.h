#ifndef KV_PLATFORM_REGFILE_REG_FILE_PARSER_H_
#define KV_PLATFORM_REGFILE_REG_FILE_PARSER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace kv {

struct RegFileValue {
  std::uint32_t type = kRegNone;
  // Raw bytes; text types as UTF-8 with their NULs.
  std::string data;
};

// Values of one key, by value name folded to lower case.
using RegFileValues = std::map<std::string, RegFileValue>;

// The keys and values of a registry export file.
class RegFileContents {
 public:
  // True when the key is listed, or a key below it is (a listed key's
  // parents exist too), or it is the root itself.
  bool HasKey(RegistryRoot root, std::string_view key_path) const;

  // The values of a key; empty for a key that has none or is missing.
  RegFileValues Values(RegistryRoot root, std::string_view key_path) const;

  // Used while reading.
  RegFileValues& CreateKey(const std::string& folded_key);
  void DeleteKey(const std::string& folded_key);

  bool empty() const { return keys_.empty(); }
  // Every key by its folded form, with its values.
  const std::map<std::string, RegFileValues>& Keys() const { return keys_; }

 private:
  std::map<std::string, RegFileValues> keys_;
};

// The key's lookup form: the root's number, then each non-empty path
// component in lower case, separated by "\".
std::string FoldedKey(RegistryRoot root, std::string_view key_path);

// Reads a registry export: the "Windows Registry Editor Version 5.00" form
// (UTF-16LE with a byte-order mark, or UTF-8 with or without one) or the
// older "REGEDIT4" form. Text without either header holds no keys. Lines
// that cannot be read are skipped.
RegFileContents ParseRegFile(std::string_view bytes);

}  // namespace kv

#endif  // KV_PLATFORM_REGFILE_REG_FILE_PARSER_H_
