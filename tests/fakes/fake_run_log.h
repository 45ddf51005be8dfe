#ifndef KV_TESTS_FAKES_FAKE_RUN_LOG_H_
#define KV_TESTS_FAKES_FAKE_RUN_LOG_H_

#include <string>
#include <vector>

#include "platform/run_log.h"

namespace kv {

// Keeps the events written, in order.
class FakeRunLog : public RunLog {
 public:
  void Write(const std::string& event) override { lines.push_back(event); }

  // Everything written, one event a line: for searching.
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  std::vector<std::string> lines;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_RUN_LOG_H_
