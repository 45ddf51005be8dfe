#ifndef KV_PLATFORM_WIN32_PROCESS_WIN32_PROCESS_LAUNCHER_H_
#define KV_PLATFORM_WIN32_PROCESS_WIN32_PROCESS_LAUNCHER_H_

#include <string>
#include <vector>

#include "platform/process_launcher.h"

namespace kv {

// Starts a program with CreateProcessW, shown normally and activated, and
// does not wait for it. A Windows program gets one command-line text: it is
// the program path as given (not quoted), one blank, and the arguments
// joined by single blanks. The Windows launcher passes its own argument
// text as a single argument, so that text arrives unchanged.
class Win32ProcessLauncher : public ProcessLauncher {
 public:
  void Start(const std::string& program, const std::vector<std::string>& arguments) override;

  // The command line Start builds.
  static std::string CommandLine(const std::string& program,
                                 const std::vector<std::string>& arguments);
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_PROCESS_WIN32_PROCESS_LAUNCHER_H_
