#ifndef KV_LAUNCHER_KVAU_MAIN_H_
#define KV_LAUNCHER_KVAU_MAIN_H_

#include <functional>
#include <string>

namespace kv {

class ProgressWindow;
struct SharedState;

// Reads a text setting: (section, key, default) -> text.
using AppSettingReader =
    std::function<std::string(const std::string&, const std::string&, const std::string&)>;

class CommonRegistry;

// The reader over the common settings: every setting the core reads by
// section and key goes through one of these.
AppSettingReader AppSettingReaderOver(CommonRegistry& settings);

// The program's entry: reads the installation folder, sets client_exe_path,
// writes the first status line and shows the progress window modally. The
// window's first activation runs the start sequence, which ends the
// process; Main returns only if the window closes some other way.
void Main(const AppSettingReader& get_app_setting, SharedState& state, ProgressWindow& progress);

}  // namespace kv

#endif  // KV_LAUNCHER_KVAU_MAIN_H_
