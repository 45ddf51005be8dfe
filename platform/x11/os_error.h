#ifndef KV_PLATFORM_X11_OS_ERROR_H_
#define KV_PLATFORM_X11_OS_ERROR_H_

namespace kv {

// The run-time error number an operating-system error code stands for.
int ErrorNumberFromErrno(int error_code);

// Raises the run-time error for `error_code`, naming the failed `operation`.
[[noreturn]] void RaiseOsError(int error_code, const char* operation);

}  // namespace kv

#endif  // KV_PLATFORM_X11_OS_ERROR_H_
