#ifndef KV_TESTS_FAKES_FAKE_APPLICATION_H_
#define KV_TESTS_FAKES_FAKE_APPLICATION_H_

#include <optional>

#include "platform/application.h"

namespace kv {

// Thrown by fakes where the real program would end the process, so a test
// can observe the end without losing its own process.
struct ProcessEnded {
  int exit_status;
};

class FakeApplication : public Application {
 public:
  [[noreturn]] void EndProcess(int exit_status) override {
    ended_with = exit_status;
    throw ProcessEnded{exit_status};
  }
  std::optional<int> ended_with;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_APPLICATION_H_
