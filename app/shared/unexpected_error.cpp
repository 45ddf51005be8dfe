#include "app/shared/unexpected_error.h"

#include <cstdlib>

#include "platform/application.h"
#include "platform/message_box.h"

namespace kv {

void ReportUnexpectedErrorAndEnd(MessageBoxes& boxes, Application& application,
                                 const std::string& what, int number) {
  const std::string title = number != 0 ? "Error: " + std::to_string(number) : std::string();
  boxes.Show("KORVANDEL BootStrap stopped unexpectedly: " + what, MessageButtons::kOk,
             MessageIcon::kCritical, title);
  application.EndProcess(kExitClientNotStarted);
  std::abort();  // not reached: EndProcess is [[noreturn]]; stops a backend that returns anyway
}

}  // namespace kv
