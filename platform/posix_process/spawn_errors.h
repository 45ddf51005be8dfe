#ifndef KV_PLATFORM_POSIX_PROCESS_SPAWN_ERRORS_H_
#define KV_PLATFORM_POSIX_PROCESS_SPAWN_ERRORS_H_

namespace kv {

// The run-time error number for an errno of a failed program start:
// ENOENT, ENOTDIR, ENAMETOOLONG -> 53 (file not found); EACCES, EPERM,
// ETXTBSY -> 70 (permission denied); ENOMEM, EAGAIN -> 7 (out of memory);
// anything else, ENOEXEC included -> 5 (invalid procedure call).
int SpawnErrorNumber(int error_code);

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_PROCESS_SPAWN_ERRORS_H_
