/*
 * Wraps a launcher so that each start writes its program and argument count before the start, and
 * its outcome after it.
 */
#include "app/shared/logged_process_launcher.h"

#include "common/run_time_error.h"

namespace kv {

void LoggedProcessLauncher::Start(const std::string& program,
                                  const std::vector<std::string>& arguments) {
  log_.Write("starting " + program + " with " + std::to_string(arguments.size()) +
             (arguments.size() == 1 ? " argument" : " arguments"));
  try {
    launcher_.Start(program, arguments);
  } catch (const RunTimeError& error) {
    log_.Write("could not start " + program + ": error " + std::to_string(error.Number()) + " (" +
               error.Description() + ")");
    // Rethrown unchanged after logging, so callers still see the launcher's own error; other
    // exception types pass through without a log line.
    throw;
  }
  log_.Write("started " + program);
}

}  // namespace kv
