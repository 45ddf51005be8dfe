#ifndef KV_PLATFORM_WIN32_COMMON_CARRIED_FAILURE_H_
#define KV_PLATFORM_WIN32_COMMON_CARRIED_FAILURE_H_

#include <exception>
#include <utility>

namespace kv {

// Nothing may leave a window procedure as an exception: a window keeps what
// its handlers raised in `failure` and, once its loop has returned, hands it
// to the caller here. Rethrows it once, leaving `failure` empty; does
// nothing when it is empty.
inline void RethrowCarriedFailure(std::exception_ptr& failure) {
  if (!failure) return;
  std::rethrow_exception(std::exchange(failure, nullptr));
}

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_COMMON_CARRIED_FAILURE_H_
