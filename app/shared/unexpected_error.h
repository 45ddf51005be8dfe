#ifndef KV_APP_SHARED_UNEXPECTED_ERROR_H_
#define KV_APP_SHARED_UNEXPECTED_ERROR_H_

#include <string>

namespace kv {

class Application;
class MessageBoxes;

// Reports an error that no handler caught in a message box (titled with its
// number, when it has one) and ends the process with a failure status.
[[noreturn]] void ReportUnexpectedErrorAndEnd(MessageBoxes& boxes, Application& application,
                                              const std::string& what, int number);

}  // namespace kv

#endif  // KV_APP_SHARED_UNEXPECTED_ERROR_H_
