#ifndef KV_HTTPFILE_COMPONENT_FACTORY_H_
#define KV_HTTPFILE_COMPONENT_FACTORY_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "httpfile/component.h"

namespace kv {

class Internet;
class FileSystem;
class MessagePump;

// Creates components by their registered names. Names are matched
// without regard to letter case, as registered names are.
class ComponentFactory {
 public:
  using Creator = std::function<std::unique_ptr<Component>()>;

  // Replaces an earlier registration of the same name.
  void Register(std::string_view name, Creator creator);
  // Null when no component of that name is registered.
  std::unique_ptr<Component> Create(std::string_view name) const;

  template <typename T>
  std::unique_ptr<T> CreateAs(std::string_view name) const {
    std::unique_ptr<Component> made = Create(name);
    if (dynamic_cast<T*>(made.get()) == nullptr) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(made.release()));
  }

 private:
  std::map<std::string, Creator> creators_;
};

// Registers "KVAU.InternetFile" built on the given services, which must
// outlive every component created.
void RegisterInternetFile(ComponentFactory& factory, Internet& internet, FileSystem& files,
                          MessagePump& pump);

}  // namespace kv

#endif  // KV_HTTPFILE_COMPONENT_FACTORY_H_
