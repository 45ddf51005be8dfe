/*
 * Finds an error number's entry by scanning kErrorNumbers in order.
 */
#include "common/error_numbers.h"

namespace kv {

const ErrorNumberEntry* FindErrorNumber(int number) {
  for (const ErrorNumberEntry& entry : kErrorNumbers) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

}  // namespace kv
