/*
 * Records each start's program and arguments in order. When fail_with is set, every start throws a
 * RunTimeError with that number and its default description, and nothing is recorded.
 */
#ifndef KV_TESTS_FAKES_FAKE_PROCESS_LAUNCHER_H_
#define KV_TESTS_FAKES_FAKE_PROCESS_LAUNCHER_H_

#include <optional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "platform/process_launcher.h"

namespace kv {

class FakeProcessLauncher : public ProcessLauncher {
 public:
  struct Started {
    std::string program;
    std::vector<std::string> arguments;
  };

  void Start(const std::string& program, const std::vector<std::string>& arguments) override {
    if (fail_with) throw RunTimeError(*fail_with, DefaultErrorDescription(*fail_with));
    started.push_back({program, arguments});
  }

  std::vector<Started> started;
  std::optional<int> fail_with;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_PROCESS_LAUNCHER_H_
