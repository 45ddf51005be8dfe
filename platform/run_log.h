#ifndef KV_PLATFORM_RUN_LOG_H_
#define KV_PLATFORM_RUN_LOG_H_

#include <cstddef>
#include <string>

namespace kv {

// The size past which the log starts afresh; the file before is kept
// beside it as the one older log.
inline constexpr std::size_t kRunLogLimitBytes = 1024 * 1024;
inline constexpr const char* kRunLogFileName = "KORVANDEL.log";
inline constexpr const char* kOlderRunLogFileName = "KORVANDEL.log.1";

// The user's run log: what each run decided and why, one event a line,
// UTF-8, each line stamped with the local time and the process id. Never
// raises and never stops a run: a log that cannot be written is passed
// over.
class RunLog {
 public:
  virtual ~RunLog() = default;
  // Appends `event` (UTF-8) as one line.
  virtual void Write(const std::string& event) = 0;
};

// A log that keeps nothing: for runs that have no log.
class NoRunLog : public RunLog {
 public:
  void Write(const std::string&) override {}
};

// The log of the parts that were handed none (tests that do not read it).
inline RunLog& NoLog() {
  static NoRunLog log;
  return log;
}

}  // namespace kv

#endif  // KV_PLATFORM_RUN_LOG_H_
