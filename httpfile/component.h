#ifndef KV_HTTPFILE_COMPONENT_H_
#define KV_HTTPFILE_COMPONENT_H_

#include <string_view>

namespace kv {

// A component a host creates by its registered name.
class Component {
 public:
  virtual ~Component() = default;
  virtual std::string_view ProgId() const = 0;
};

}  // namespace kv

#endif  // KV_HTTPFILE_COMPONENT_H_
