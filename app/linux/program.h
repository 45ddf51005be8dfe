#ifndef KV_APP_LINUX_PROGRAM_H_
#define KV_APP_LINUX_PROGRAM_H_

#include <memory>
#include <string>
#include <vector>

namespace kv {

// The whole program on Linux: the backends, the core objects that use them
// and the two ways in (the start-up launcher and the connection window).
class Program {
 public:
  Program(int& argc, char** argv);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The start-up program: shows the progress window, whose first
  // activation runs the start sequence; that sequence ends the process.
  // `arguments` reach the client unchanged.
  int RunLauncher(std::vector<std::string> arguments);

  // The sign-on program: shows the connection window and runs until it
  // is closed (which ends the process).
  int RunConnectionWindow();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Reports an error that no handler caught in a message box and ends the
// process with a failure status. Never returns.
[[noreturn]] void EndWithUnexpectedError(const std::string& what, int number);

}  // namespace kv

#endif  // KV_APP_LINUX_PROGRAM_H_
