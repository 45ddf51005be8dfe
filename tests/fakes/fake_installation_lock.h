#ifndef KV_TESTS_FAKES_FAKE_INSTALLATION_LOCK_H_
#define KV_TESTS_FAKES_FAKE_INSTALLATION_LOCK_H_

#include <deque>
#include <string>
#include <vector>

#include "platform/installation_lock.h"

namespace kv {

// An installation lock that answers from the test's queue (`otherwise`
// once it is empty) and notes each try as "<folder> <wait_ms>".
class FakeInstallationLock : public InstallationLock {
 public:
  Result TryTake(const std::string& folder, std::int32_t wait_ms) override {
    tries.push_back(folder + " " + std::to_string(wait_ms));
    if (answers.empty()) return otherwise;
    const Result answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<Result> answers;
  Result otherwise = Result::kTaken;
  std::vector<std::string> tries;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_INSTALLATION_LOCK_H_
