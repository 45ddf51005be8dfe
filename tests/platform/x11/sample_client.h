#ifndef KV_TESTS_PLATFORM_X11_SAMPLE_CLIENT_H_
#define KV_TESTS_PLATFORM_X11_SAMPLE_CLIENT_H_

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_window_system.h"

namespace kv {

// The desktop's top-level windows, top of the stacking order first.
inline std::vector<WindowHandle> TopLevelWindows(WindowSystem& windows) {
  std::vector<WindowHandle> out;
  const WindowHandle desktop = windows.DesktopWindow();
  if (desktop == 0) return out;
  for (WindowHandle w = windows.FirstChild(desktop); w != 0; w = windows.NextSibling(w)) {
    out.push_back(w);
  }
  return out;
}

// A top-level window whose owner is `process`, or 0.
inline WindowHandle WindowOf(WindowSystem& windows, pid_t process) {
  for (const WindowHandle w : TopLevelWindows(windows)) {
    if (windows.WindowProcessId(w) == static_cast<ProcessId>(process)) return w;
  }
  return 0;
}

// Runs the sample client on `display` with `environment` additions
// ("NAME=value") and returns its process once its window is up (-1 when it
// did not come up within a minute).
inline pid_t StartSampleClient(const std::string& display,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {},
                               const std::string& program = KV32_SAMPLE) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    for (const char* name : {"KV32_ARGS_FILE", "KV32_TITLE", "KV32_EXIT_AFTER_MS"}) unsetenv(name);
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  X11WindowSystem windows(display);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (WindowOf(windows, child) != 0) return child;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

// The wait status of a child once it has ended, or nothing after
// `timeout_ms` (the child is then left running).
inline std::optional<int> WaitForExit(pid_t child, int timeout_ms = 60000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// A process running under another user id: as root, a child of ours that
// became "nobody" (known to be so before this returns); otherwise some
// process of another user found in /proc. -1 when there is none.
inline pid_t StartProcessOfAnotherUser() {
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return -1;
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(1);
      const char ok = 1;
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      close(ready[1]);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    const bool changed = read(ready[0], &ok, 1) == 1;
    close(ready[0]);
    if (!changed) {
      waitpid(child, nullptr, 0);
      return -1;
    }
    return child;
  }
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t found = -1;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    struct stat info {};
    if (pid <= 1 || stat(("/proc/" + std::string(entry->d_name)).c_str(), &info) != 0) continue;
    if (info.st_uid != geteuid()) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

// Kills and reaps a child still running (test clean-up).
inline void EndChild(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace kv

#endif  // KV_TESTS_PLATFORM_X11_SAMPLE_CLIENT_H_
