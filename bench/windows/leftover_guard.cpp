#include "bench/windows/leftover_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace kv::bench {
namespace {

constexpr int kMaxChildren = 64;
constexpr int kMaxCleanUps = 8;
constexpr long kPollNs = 20'000'000;
constexpr int kGraceTicks = 150;  // 3 s
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// Read by the signal handler: fixed slots, published by atomic stores.
std::array<std::atomic<pid_t>, kMaxChildren> children{};
std::array<char* const*, kMaxCleanUps> clean_ups{};
std::atomic<int> clean_up_count{0};
std::atomic<bool> ending{false};

// Owns the argument texts the handler reads; filled outside the handler
// only, and never freed: the guard's own destructor runs among the static
// ones at exit and still needs them.
struct CleanUpStore {
  std::vector<std::unique_ptr<std::vector<std::string>>> texts;
  std::vector<std::unique_ptr<std::vector<char*>>> pointers;
};
CleanUpStore& Store() {
  static auto* store = new CleanUpStore;
  return *store;
}

// Blocks the ending signals for its lifetime.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kEndingSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  const sigset_t& Before() const { return before_; }

 private:
  sigset_t before_;
};

void OnEndingSignal(int signal) {
  const int saved_errno = errno;
  // The normal end already runs the clean-up: let it finish.
  if (!ending.load()) {
    LeftoverGuard::EndAll();
    // The handler was reset to the default: the signal, delivered once the
    // handler returns, ends the bench as it would have without one.
    raise(signal);
  }
  errno = saved_errno;
}

}  // namespace

LeftoverGuard::LeftoverGuard() {
  struct sigaction action {};
  action.sa_handler = &OnEndingSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kEndingSignals) sigaction(signal, &action, nullptr);
}

LeftoverGuard::~LeftoverGuard() { EndAll(); }

pid_t LeftoverGuard::Spawn(const std::vector<std::string>& argv, bool quiet) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  const SignalsHeld held;
  // The child gets the mask from before, and the default handlers.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : kEndingSignals) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &held.Before());
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  for (std::atomic<pid_t>& slot : children) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return pid;
  }
  // No slot left: the child is not started unwatched.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  throw std::runtime_error("too many children to watch");
}

int LeftoverGuard::Wait(pid_t pid) {
  // Waited for without being reaped first: until it is forgotten, the
  // number cannot go to another process that the handler would then end.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    const SignalsHeld held;
    for (std::atomic<pid_t>& slot : children) {
      pid_t expected = pid;
      if (slot.compare_exchange_strong(expected, 0)) break;
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status)
                           : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void LeftoverGuard::AddCleanUp(const std::vector<std::string>& argv) {
  CleanUpStore& store = Store();
  const int at = clean_up_count.load();
  if (at >= kMaxCleanUps || argv.empty()) throw std::runtime_error("clean-up not kept");
  auto texts = std::make_unique<std::vector<std::string>>(argv);
  auto pointers = std::make_unique<std::vector<char*>>();
  for (std::string& text : *texts) pointers->push_back(text.data());
  pointers->push_back(nullptr);
  clean_ups[at] = pointers->data();
  store.texts.push_back(std::move(texts));
  store.pointers.push_back(std::move(pointers));
  clean_up_count.store(at + 1);
}

void LeftoverGuard::EndAll() {
  if (ending.exchange(true)) return;
  std::array<pid_t, kMaxChildren> ended{};
  for (int i = 0; i < kMaxChildren; ++i) {
    ended[i] = children[i].exchange(0);
    if (ended[i] > 0) kill(ended[i], SIGTERM);
  }
  // A child that does not end on SIGTERM within the grace time is killed.
  const timespec tick{0, kPollNs};
  for (int waited = 0;; ++waited) {
    bool left = false;
    for (pid_t& pid : ended) {
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        left = true;
        if (waited == kGraceTicks) kill(pid, SIGKILL);
      } else {
        pid = 0;
      }
    }
    if (!left) break;
    nanosleep(&tick, nullptr);
  }
  const int count = clean_up_count.load();
  for (int i = 0; i < count; ++i) {
    char* const* argv = clean_ups[i];
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execve(argv[0], argv, environ);
      _exit(127);
    }
    if (pid > 0) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

}  // namespace kv::bench
