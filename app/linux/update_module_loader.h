#ifndef KV_APP_LINUX_UPDATE_MODULE_LOADER_H_
#define KV_APP_LINUX_UPDATE_MODULE_LOADER_H_

#include <string>

#include "app/linux/update_backends.h"

namespace kv {

// Where a program in `program_folder` finds the update module: in
// lib/korvandel beside that folder (bin/ and lib/ of one prefix, or of the
// build tree's app/ folder).
std::string UpdateModulePathFor(const std::string& program_folder);

// Opens the module at `path` and returns its backends. A missing module,
// one that does not load or one without the entry point raises error 48
// with what the system said.
UpdateBackends& OpenUpdateModule(const std::string& path);

// The running program's update module, opened on first use and kept open
// until the process ends.
class UpdateModule {
 public:
  UpdateBackends& Backends();

 private:
  UpdateBackends* backends_ = nullptr;
};

}  // namespace kv

#endif  // KV_APP_LINUX_UPDATE_MODULE_LOADER_H_
