/*
 * Looks up an error number's description and throws it as a RunTimeError.
 */
#include "common/run_time_error.h"

namespace kv {

std::string DefaultErrorDescription(int number) {
  const ErrorNumberEntry* entry = FindErrorNumber(number);
  // A number not in the list gets the generic text.
  if (entry == nullptr) return "Application-defined or object-defined error";
  return std::string(entry->description);
}

void Raise(int number) { throw RunTimeError(number, DefaultErrorDescription(number)); }

}  // namespace kv
