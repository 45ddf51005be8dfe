#ifndef KV_COMMON_RUN_TIME_ERROR_H_
#define KV_COMMON_RUN_TIME_ERROR_H_

#include <stdexcept>
#include <string>

#include "common/error_numbers.h"

namespace kv {

// An unexpected failure. It passes up to the nearest handler that catches
// run-time errors, which decides by Number() what the user is told.
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(int number, const std::string& description)
      : std::runtime_error(description), number_(number) {}

  int Number() const { return number_; }
  std::string Description() const { return what(); }

 private:
  int number_;
};

// The description the list of error numbers gives `number`, or the
// generic one for a number not in it.
std::string DefaultErrorDescription(int number);

// Throws RunTimeError(number, DefaultErrorDescription(number)).
[[noreturn]] void Raise(int number);

}  // namespace kv

#endif  // KV_COMMON_RUN_TIME_ERROR_H_
