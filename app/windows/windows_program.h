#ifndef KV_APP_WINDOWS_WINDOWS_PROGRAM_H_
#define KV_APP_WINDOWS_WINDOWS_PROGRAM_H_

#include <memory>
#include <string>

namespace kv {

// The whole start-up program on Windows: the Win32 backends, the core
// objects that use them, and the hidden connection window as the host of
// the transfer components.
class WindowsProgram {
 public:
  WindowsProgram();
  ~WindowsProgram();
  WindowsProgram(const WindowsProgram&) = delete;
  WindowsProgram& operator=(const WindowsProgram&) = delete;

  // Shows the progress window, whose first activation runs the start
  // sequence; that sequence ends the process. `argument_text` is the
  // program's own argument text, passed to the client unchanged.
  [[noreturn]] void RunLauncher(const std::string& argument_text);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Reports an error that escaped every trap in a message box and ends the
// process with a failure status.
[[noreturn]] void EndWithUnexpectedError(const std::string& what, int number);

}  // namespace kv

#endif  // KV_APP_WINDOWS_WINDOWS_PROGRAM_H_
