#ifndef KV_PLATFORM_APPLICATION_H_
#define KV_PLATFORM_APPLICATION_H_

namespace kv {

// The running process as a whole.
class Application {
 public:
  virtual ~Application() = default;
  // Ends the process at once with the exit status; does not return.
  // (Fakes throw a ProcessEnded marker so tests can observe the end.)
  [[noreturn]] virtual void EndProcess(int exit_status) = 0;
};

// Exit statuses of the launcher.
inline constexpr int kExitClientStarted = 0;
inline constexpr int kExitClientNotStarted = 1;

}  // namespace kv

#endif  // KV_PLATFORM_APPLICATION_H_
