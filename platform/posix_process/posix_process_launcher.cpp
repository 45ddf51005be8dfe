/*
 * Starts a program as a detached child. It maps the path, checks that the file exists and is not a
 * folder, and builds a null-ended argument list with the path first. It then spawns the program in
 * a new session with no signals blocked and all of them reset to default. Failures become run-time
 * errors.
 */
#include "platform/posix_process/posix_process_launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/run_time_error.h"
#include "platform/posix_process/spawn_errors.h"

extern char** environ;

namespace kv {
namespace {

// Turns an errno into a run-time error number, with the path appended to the default description.
[[noreturn]] void RaiseSpawnError(int error_code, const std::string& path) {
  throw RunTimeError(SpawnErrorNumber(error_code),
                     DefaultErrorDescription(SpawnErrorNumber(error_code)) + ": " + path);
}

}  // namespace

PosixProcessLauncher::PosixProcessLauncher(std::function<std::string(const std::string&)> map_path)
    : map_path_(std::move(map_path)) {}

void PosixProcessLauncher::Start(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  const std::string path = map_path_ ? map_path_(program) : program;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) RaiseSpawnError(errno, path);
  // A folder passes the existence check but cannot be run, so it is raised as a permission error.
  if (S_ISDIR(info.st_mode)) RaiseSpawnError(EACCES, path);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals, all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  // The child inherits this process's environment; posix_spawn reports failure in its return
  // value, not in errno.
  const int result = posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) RaiseSpawnError(result, path);
}

}  // namespace kv
