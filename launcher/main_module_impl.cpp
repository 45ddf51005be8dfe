#include "launcher/main_module_impl.h"

#include "launcher/install_updates.h"
#include "launcher/is_online.h"
#include "launcher/packages.h"
#include "launcher/running_instances.h"
#include "launcher/update_check.h"
#include "launcher/update_log.h"
#include "launcher/update_settings.h"
#include "launcher/update_switch.h"
#include "platform/ui/progress_window.h"

namespace kv {

bool MainModuleImpl::CloseRunningInstances(const std::string& title_pattern) {
  return kv::CloseRunningInstances(parts_.windows, title_pattern);
}

bool MainModuleImpl::IsUpdatingSwitchedOff() {
  const bool off = UpdatingPlainlySwitchedOff(AppSettingReaderOver(parts_.settings));
  if (off) parts_.log.Write(UpdatingOffLine());
  return off;
}

bool MainModuleImpl::IsOnline() {
  const bool online = kv::IsOnline(parts_.connection, parts_.pump);
  parts_.log.Write(OnlineLine(online));
  return online;
}

bool MainModuleImpl::IsUpdateAvailable(const std::string& local_file, const std::string& address) {
  return parts_.update_check.IsUpdateAvailable(local_file, address);
}

UpdateInstaller MainModuleImpl::MakeInstaller() {
  return UpdateInstaller({parts_.state, parts_.progress, parts_.boxes, parts_.pump,
                          parts_.components, parts_.files, parts_.crypto, parts_.credentials,
                          *this, parts_.log, parts_.update_service, parts_.patcher},
                         ReadUpdateSettings(parts_.settings));
}

InstallationLock::Result MainModuleImpl::TakeInstallationLock(std::int32_t wait_ms) {
  if (parts_.state.installation_locked) return InstallationLock::Result::kTaken;
  const InstallationLock::Result result = parts_.lock.TryTake(kPackageFolder, wait_ms);
  if (result == InstallationLock::Result::kTaken) parts_.state.installation_locked = true;
  // A waiting launcher asks again and again: its first busy answer says
  // enough.
  if (result != InstallationLock::Result::kBusy || !lock_busy_logged_) {
    parts_.log.Write(LockLine(result));
  }
  if (result == InstallationLock::Result::kBusy) lock_busy_logged_ = true;
  return result;
}

void MainModuleImpl::InstallUpdates() {
  // The start sequence holds the lock by now. The connection window's
  // sign-on does not wait for it: the launcher that holds it is fetching
  // the same files and starts the client itself, and two downloads into
  // one file must never interleave.
  if (TakeInstallationLock(0) == InstallationLock::Result::kBusy) return;
  MakeInstaller().InstallUpdates();
}

void MainModuleImpl::CleanLeftovers() { MakeInstaller().CleanLeftovers(); }

std::string MainModuleImpl::UpdateHostName() {
  return PackageHost(ReadUpdateSettings(parts_.settings));
}

void MainModuleImpl::CloseProgressWindow() { parts_.progress.Close(); }

}  // namespace kv
