#ifndef KV_APP_SHARED_LOGGED_PROCESS_LAUNCHER_H_
#define KV_APP_SHARED_LOGGED_PROCESS_LAUNCHER_H_

#include <string>
#include <vector>

#include "platform/process_launcher.h"
#include "platform/run_log.h"

namespace kv {

// The system's launcher with each start written to the run log: the
// program, how many arguments it got (not what they are: they belong to
// the client) and, when it could not be started, the error.
class LoggedProcessLauncher : public ProcessLauncher {
 public:
  LoggedProcessLauncher(ProcessLauncher& launcher, RunLog& log) : launcher_(launcher), log_(log) {}

  void Start(const std::string& program, const std::vector<std::string>& arguments) override;

 private:
  ProcessLauncher& launcher_;
  RunLog& log_;
};

}  // namespace kv

#endif  // KV_APP_SHARED_LOGGED_PROCESS_LAUNCHER_H_
