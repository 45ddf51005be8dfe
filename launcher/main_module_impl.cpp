#include "launcher/main_module_impl.h"

#include "launcher/is_online.h"
#include "launcher/running_instances.h"
#include "launcher/update_check.h"

namespace kv {

bool MainModuleImpl::CloseRunningInstances(const std::string& title_pattern) {
  return kv::CloseRunningInstances(parts_.windows, title_pattern);
}

bool MainModuleImpl::IsOnline() { return kv::IsOnline(parts_.connection, parts_.pump); }

bool MainModuleImpl::IsUpdateAvailable(const std::string& local_file, const std::string& address) {
  return parts_.update_check.IsUpdateAvailable(local_file, address);
}

void MainModuleImpl::InstallUpdates() {
  if (parts_.install_updates) parts_.install_updates();
}

std::string MainModuleImpl::UpdateHostName() {
  return parts_.update_host ? parts_.update_host() : std::string();
}

void MainModuleImpl::CloseProgressWindow() {
  if (parts_.close_progress_window) parts_.close_progress_window();
}

}  // namespace kv
