#ifndef KV_PLATFORM_POSIX_FS_POSIX_RUN_LOG_H_
#define KV_PLATFORM_POSIX_FS_POSIX_RUN_LOG_H_

#include <cstddef>
#include <string>

#include "platform/run_log.h"

namespace kv {

// $XDG_STATE_HOME/KORVANDEL (~/.local/state/KORVANDEL by default).
std::string DefaultRunLogFolder();

// The run log as a file in the user's state folder, made (for the user
// alone) when missing. Lines are appended in one write each, so two runs at
// once interleave whole lines. A link or anything but a plain file of
// ours in the log's place, or a folder that is a link or not ours, leaves
// the run without a log rather than writing through it.
class PosixRunLog : public RunLog {
 public:
  explicit PosixRunLog(std::string folder = DefaultRunLogFolder(),
                       std::size_t limit_bytes = kRunLogLimitBytes);
  ~PosixRunLog() override;
  PosixRunLog(const PosixRunLog&) = delete;
  PosixRunLog& operator=(const PosixRunLog&) = delete;

  // The log file's path, for messages and the log's own first line.
  std::string FilePath() const { return folder_ + "/" + kRunLogFileName; }

  void Write(const std::string& event) override;

 private:
  bool OpenFolder();
  bool OpenFile();
  void CloseFile();

  std::string folder_;
  std::size_t limit_bytes_;
  int folder_fd_ = -1;
  int file_fd_ = -1;
  bool given_up_ = false;
};

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_FS_POSIX_RUN_LOG_H_
