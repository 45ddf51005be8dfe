#ifndef KV_TESTS_SUPPORT_ERROR_NUMBER_H_
#define KV_TESTS_SUPPORT_ERROR_NUMBER_H_

#include <utility>

#include "common/run_time_error.h"

namespace kv {

// The number of the run-time error `call` raises; 0 when it raises none.
template <typename Call>
int ErrorNumberOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const RunTimeError& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_ERROR_NUMBER_H_
