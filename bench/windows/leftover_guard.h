#ifndef KV_BENCH_WINDOWS_LEFTOVER_GUARD_H_
#define KV_BENCH_WINDOWS_LEFTOVER_GUARD_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace kv::bench {

// Ends what a bench started on every way out: its normal end, a failed
// step, an escaping exception, and SIGINT, SIGTERM or SIGHUP (Ctrl-C, a
// closed terminal, a time limit). A server or a wineserver left behind
// would hold ports and a display until someone finds it by hand.
//
// The children it is told of get SIGTERM; then the clean-up commands run
// in the order given, each waited for (stopping a Wine prefix's server,
// removing the temp folder). The signal path uses only calls that are safe
// in a handler, and then ends the process by the same signal, so a shell
// sees the bench interrupted. One guard per process.
class LeftoverGuard {
 public:
  LeftoverGuard();
  ~LeftoverGuard();
  LeftoverGuard(const LeftoverGuard&) = delete;
  LeftoverGuard& operator=(const LeftoverGuard&) = delete;

  // Starts `argv` (output and errors discarded when `quiet`) as a child to
  // end; a signal cannot fall between its start and its registration.
  // Returns -1 when it cannot be started.
  pid_t Spawn(const std::vector<std::string>& argv, bool quiet);
  // Waits for a child it started to end; its exit status, or 128 plus the
  // signal that ended it.
  int Wait(pid_t pid);
  // A command run at the end on every way out; running it twice must do no
  // harm, as the normal road may have done its work already.
  void AddCleanUp(const std::vector<std::string>& argv);

  // Ends the children and runs the clean-up commands; later calls do
  // nothing.
  static void EndAll();
};

}  // namespace kv::bench

#endif  // KV_BENCH_WINDOWS_LEFTOVER_GUARD_H_
