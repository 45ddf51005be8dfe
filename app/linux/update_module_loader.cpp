/*
 * Opens the update module on the first call to UpdateModule::Backends, from lib/korvandel beside
 * the program's folder, and caches the backends its entry point returns; every failure throws
 * RunTimeError naming the path and reason.
 */
#include "app/linux/update_module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "common/run_time_error.h"

namespace kv {
namespace {

constexpr char kModuleName[] = "korvandel-update.so";

[[noreturn]] void RaiseModuleError(const std::string& path, const std::string& why) {
  throw RunTimeError(kErrModuleLoad,
                     DefaultErrorDescription(kErrModuleLoad) + ": " + path + ": " + why);
}

std::string RunningProgramFolder() {
  std::error_code failed;
  // /proc/self/exe links to the running binary, so the folder is found however the program was
  // invoked.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) RaiseModuleError(kModuleName, "cannot tell where the program lives");
  return program.parent_path().string();
}

}  // namespace

// For a program folder /opt/kv/bin the path is /opt/kv/lib/korvandel/korvandel-update.so.
std::string UpdateModulePathFor(const std::string& program_folder) {
  return (std::filesystem::path(program_folder).parent_path() / "lib" / "korvandel" / kModuleName)
      .string();
}

UpdateBackends& OpenUpdateModule(const std::string& path) {
  // Every symbol resolved now: a module that does not fit this program
  // fails here, not in the middle of an installation.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    RaiseModuleError(path, why != nullptr ? why : "cannot be opened");
  }
  auto entry = reinterpret_cast<UpdateBackendsEntry>(dlsym(module, kUpdateBackendsEntryName));
  UpdateBackends* backends = entry != nullptr ? entry() : nullptr;
  if (backends == nullptr) {
    // Closed again when the entry point is missing or returns null; on success the module stays
    // open for the process.
    dlclose(module);
    RaiseModuleError(path, "not an update module of this program");
  }
  return *backends;
}

UpdateBackends& UpdateModule::Backends() {
  if (backends_ == nullptr) {
    backends_ = &OpenUpdateModule(UpdateModulePathFor(RunningProgramFolder()));
  }
  return *backends_;
}

}  // namespace kv
