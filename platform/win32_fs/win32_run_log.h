#ifndef KV_PLATFORM_WIN32_FS_WIN32_RUN_LOG_H_
#define KV_PLATFORM_WIN32_FS_WIN32_RUN_LOG_H_

#include <cstddef>
#include <string>

#include "platform/run_log.h"

namespace kv {

// %LOCALAPPDATA%\KORVANDEL, as UTF-8; "" when the user has no such folder.
std::string DefaultRunLogFolder();

// The run log as a file in the user's local application data, the folder
// made when missing. Lines are appended in one write each, so two runs at
// once interleave whole lines. A link (any reparse point) as the log or
// its folder leaves the run without a log rather than writing through it.
class Win32RunLog : public RunLog {
 public:
  explicit Win32RunLog(std::string folder = DefaultRunLogFolder(),
                       std::size_t limit_bytes = kRunLogLimitBytes);
  ~Win32RunLog() override;
  Win32RunLog(const Win32RunLog&) = delete;
  Win32RunLog& operator=(const Win32RunLog&) = delete;

  std::string FilePath() const { return folder_ + "\\" + kRunLogFileName; }

  void Write(const std::string& event) override;

 private:
  bool OpenFile();
  void CloseFile();

  std::string folder_;
  std::size_t limit_bytes_;
  void* file_ = nullptr;  // the open log's handle
  bool given_up_ = false;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_FS_WIN32_RUN_LOG_H_
