#ifndef KV_PLATFORM_POSIX_PROCESS_POSIX_PROCESS_LAUNCHER_H_
#define KV_PLATFORM_POSIX_PROCESS_POSIX_PROCESS_LAUNCHER_H_

#include <functional>
#include <string>

#include "platform/process_launcher.h"

namespace kv {

// Starts programs with posix_spawn in a session of their own, so the
// client outlives the launcher. The program path goes through `map_path`
// (drive paths to host paths) first.
class PosixProcessLauncher : public ProcessLauncher {
 public:
  explicit PosixProcessLauncher(std::function<std::string(const std::string&)> map_path);
  void Start(const std::string& program, const std::vector<std::string>& arguments) override;

 private:
  std::function<std::string(const std::string&)> map_path_;
};

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_PROCESS_POSIX_PROCESS_LAUNCHER_H_
