#ifndef KV_PLATFORM_POSIX_FS_ERRNO_ERROR_H_
#define KV_PLATFORM_POSIX_FS_ERRNO_ERROR_H_

namespace kv {

enum class FileAccess { kRead, kWrite };

// The run-time error number for a failed file operation's errno: a missing
// file 53 when reading, a missing folder 76, no permission 70, a full disk
// 61, anything else 75.
int ErrorNumberForErrno(int error, FileAccess access);

// Raises that number with its standard description.
[[noreturn]] void RaiseForErrno(int error, FileAccess access);

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_FS_ERRNO_ERROR_H_
