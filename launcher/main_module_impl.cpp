#include "launcher/main_module_impl.h"

#include "launcher/install_updates.h"
#include "launcher/is_online.h"
#include "launcher/running_instances.h"
#include "launcher/update_check.h"
#include "launcher/update_settings.h"
#include "launcher/update_switch.h"
#include "platform/ui/progress_window.h"

namespace kv {

bool MainModuleImpl::CloseRunningInstances(const std::string& title_pattern) {
  return kv::CloseRunningInstances(parts_.windows, title_pattern);
}

bool MainModuleImpl::IsUpdatingSwitchedOff() { return UpdatingPlainlySwitchedOff(parts_.settings); }

bool MainModuleImpl::IsOnline() { return kv::IsOnline(parts_.connection, parts_.pump); }

bool MainModuleImpl::IsUpdateAvailable(const std::string& local_file, const std::string& address) {
  return parts_.update_check.IsUpdateAvailable(local_file, address);
}

UpdateInstaller MainModuleImpl::MakeInstaller() {
  return UpdateInstaller({parts_.state, parts_.progress, parts_.boxes, parts_.pump,
                          parts_.components, parts_.files, parts_.crypto, parts_.credentials,
                          *this},
                         ReadUpdateSettings(parts_.settings));
}

void MainModuleImpl::InstallUpdates() { MakeInstaller().InstallUpdates(); }

void MainModuleImpl::CleanLeftovers() { MakeInstaller().CleanLeftovers(); }

std::string MainModuleImpl::UpdateHostName() {
  return PackageHost(ReadUpdateSettings(parts_.settings));
}

void MainModuleImpl::CloseProgressWindow() { parts_.progress.Close(); }

}  // namespace kv
