#ifndef KV_APP_WINDOWS_WINDOWS_PROGRAM_H_
#define KV_APP_WINDOWS_WINDOWS_PROGRAM_H_

#include <memory>
#include <string>

namespace kv {

// Which view the connection window gets: the start-up program keeps the
// window hidden; the sign-on program shows its form.
enum class ConnectionWindowView { kHidden, kSignOnForm };

// The whole program on Windows: the Win32 backends, the core objects that
// use them, and the connection window as the host of the transfer
// components.
class WindowsProgram {
 public:
  explicit WindowsProgram(ConnectionWindowView view);
  ~WindowsProgram();
  WindowsProgram(const WindowsProgram&) = delete;
  WindowsProgram& operator=(const WindowsProgram&) = delete;

  // Shows the progress window, whose first activation runs the start
  // sequence; that sequence ends the process. `argument_text` is the
  // program's own argument text, passed to the client unchanged.
  [[noreturn]] void RunLauncher(const std::string& argument_text);

  // The sign-on program: shows the connection window's form and runs until
  // it is closed, which ends the process.
  [[noreturn]] void RunConnectionWindow();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Reports an error that escaped every trap in a message box and ends the
// process with a failure status.
[[noreturn]] void EndWithUnexpectedError(const std::string& what, int number);

}  // namespace kv

#endif  // KV_APP_WINDOWS_WINDOWS_PROGRAM_H_
