#ifndef KV_TESTS_PLATFORM_X11_PRIVATE_DISPLAY_H_
#define KV_TESTS_PLATFORM_X11_PRIVATE_DISPLAY_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kv {

// A display of the test's own: tests that stop every client window must
// not reach windows of other tests running at the same time. An Xvfb
// server picks a free display number itself (-displayfd). When no server
// can be started, the display in DISPLAY is used.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      Fallback();
      return;
    }
    const pid_t test = getpid();
    server_ = fork();
    if (server_ == 0) {
      // A test that ends without unwinding (Xlib's default error handler
      // exits) takes its server with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != test) _exit(127);
      fcntl(fds[1], F_SETFD, 0);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd entry{fds[0], POLLIN, 0};
    char c = 0;
    while (server_ > 0 && poll(&entry, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
      number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
      Stop();
      Fallback();
      return;
    }
    name_ = ":" + number;
  }

  ~PrivateDisplay() { Stop(); }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // The display name ("" when there is none at all).
  const std::string& name() const { return name_; }

 private:
  void Fallback() {
    const char* display = getenv("DISPLAY");
    name_ = display != nullptr ? display : "";
  }

  void Stop() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  pid_t server_ = -1;
  std::string name_;
};

}  // namespace kv

#endif  // KV_TESTS_PLATFORM_X11_PRIVATE_DISPLAY_H_
