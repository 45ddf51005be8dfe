#ifndef KV_BENCH_SUPPORT_CHILD_RUNS_H_
#define KV_BENCH_SUPPORT_CHILD_RUNS_H_

// Starting the program under measurement and reading when the client it
// started began (the stamp client writes that moment to $KV_STAMP_FILE).
#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kv::bench {

// Starts `command` (its first word a path) with the environment `env`; a
// bench that cannot start its subject has nothing to measure and ends.
inline pid_t SpawnOrExit(const std::vector<std::string>& command, char** env) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env) != 0) {
    std::perror("spawn");
    std::exit(1);
  }
  return pid;
}

// The stamp the client wrote (see NowNs), waiting for it up to `limit`: a
// program that exits before its child got going is not an error. Ends the
// bench when the client never started.
inline long long ReadStamp(const std::filesystem::path& stamp, std::chrono::seconds limit) {
  const auto polls = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  for (long long i = 0; i < polls; ++i) {
    std::ifstream in(stamp);
    long long started = 0;
    if (in >> started) return started;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "the client never started\n");
  std::exit(1);
}

}  // namespace kv::bench

#endif  // KV_BENCH_SUPPORT_CHILD_RUNS_H_
