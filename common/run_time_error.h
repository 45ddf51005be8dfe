#ifndef KV_COMMON_RUN_TIME_ERROR_H_
#define KV_COMMON_RUN_TIME_ERROR_H_

#include <stdexcept>
#include <string>

namespace kv {

// Well-known run-time error numbers. Components may raise others (for
// example 10608 from the dialer); the number is what error traps act on.
enum ErrorNumber : int {
  kErrInvalidArgument = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrTypeMismatch = 13,
  kErrFileNotFound = 53,
  kErrDiskFull = 61,
  kErrPermissionDenied = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
};

// An unexpected failure. It passes up to the nearest error trap, which
// decides by Number() what the user is told.
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(int number, const std::string& description)
      : std::runtime_error(description), number_(number) {}

  int Number() const { return number_; }
  std::string Description() const { return what(); }

 private:
  int number_;
};

// The standard description for the well-known numbers.
std::string DefaultErrorDescription(int number);

// Throws RunTimeError(number, DefaultErrorDescription(number)).
[[noreturn]] void Raise(int number);

}  // namespace kv

#endif  // KV_COMMON_RUN_TIME_ERROR_H_
