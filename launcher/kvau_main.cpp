/*
 * Wraps the common registry as a setting reader and runs the entry step: it derives the client
 * program's path from the installation folder setting, then shows the modal progress window.
 */
#include "launcher/kvau_main.h"

#include "platform/ui/progress_window.h"
#include "launcher/packages.h"
#include "launcher/shared_state.h"
#include "launcher/start_sequence.h"
#include "settings/common_registry.h"

namespace kv {

AppSettingReader AppSettingReaderOver(CommonRegistry& settings) {
  // Captures the registry by reference, so the registry must outlive every copy of this reader.
  return [&settings](const std::string& section, const std::string& key,
                     const std::string& fallback) {
    return settings.GetAppSetting(section, key, fallback);
  };
}

void Main(const AppSettingReader& get_app_setting, SharedState& state, ProgressWindow& progress) {
  const std::string app_path = get_app_setting("General", "AppPath", kDefaultAppPath);
  state.client_exe_path = ClientProgramIn(app_path);
  progress.SetStatusText(kStartingText);
  progress.ShowModal();
}

}  // namespace kv
