#ifndef KV_TESTS_APP_CHILD_PROCESS_H_
#define KV_TESTS_APP_CHILD_PROCESS_H_

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/sample_client.h"

namespace kv {

// One change to a child's environment: a value to set, or nothing to
// remove the variable.
using EnvironmentChange = std::pair<std::string, std::optional<std::string>>;

// Starts `argv` (argv[0] looked up on PATH) with the environment changed
// as given; with `quiet`, its output goes nowhere. Returns the process.
inline pid_t SpawnChild(const std::vector<std::string>& argv,
                        const std::vector<EnvironmentChange>& environment, bool quiet = true) {
  const pid_t child = fork();
  if (child == 0) {
    for (const auto& [name, value] : environment) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    if (quiet) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return child;
}

// The exit status of a child that ended normally within `timeout_ms`;
// nothing when it had to be killed or died from a signal.
inline std::optional<int> ExitStatusWithin(pid_t child, int timeout_ms) {
  const std::optional<int> status = WaitForExit(child, timeout_ms);
  if (!status) {
    EndChild(child);
    return std::nullopt;
  }
  if (!WIFEXITED(*status)) return std::nullopt;
  return WEXITSTATUS(*status);
}

// Runs a short tool to its end, bounded by `timeout_ms`.
inline std::optional<int> RunTool(const std::vector<std::string>& argv,
                                  const std::vector<EnvironmentChange>& environment,
                                  int timeout_ms = 60000) {
  return ExitStatusWithin(SpawnChild(argv, environment), timeout_ms);
}

// Ends a child of ours that may still run, when the test leaves early.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t child = -1) : child_(child) {}
  ~ChildGuard() { EndChild(child_); }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

  void Reset(pid_t child) {
    EndChild(child_);
    child_ = child;
  }
  // The child has been reaped by someone else: nothing left to end.
  void Release() { child_ = -1; }
  pid_t get() const { return child_; }

 private:
  pid_t child_;
};

}  // namespace kv

#endif  // KV_TESTS_APP_CHILD_PROCESS_H_
