#ifndef KV_PLATFORM_PROCESS_LAUNCHER_H_
#define KV_PLATFORM_PROCESS_LAUNCHER_H_

#include <string>
#include <vector>

namespace kv {

// Starts a program without waiting for it, in a normal window that takes
// the focus. Nothing of the started process is kept.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // `program` is a program path (drive paths are mapped); `arguments` reach
  // the program unchanged, each as given. Raises 53 when the program file
  // (or a folder on its path) does not exist, other numbers otherwise.
  virtual void Start(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_PROCESS_LAUNCHER_H_
