#ifndef KV_APP_SHARED_LOGGED_MESSAGE_BOXES_H_
#define KV_APP_SHARED_LOGGED_MESSAGE_BOXES_H_

#include <string>

#include "platform/message_box.h"
#include "platform/run_log.h"

namespace kv {

// The system's boxes with each one written to the run log: its title
// (which carries the error number where a box has one), its text and the
// user's answer. The box itself is shown unchanged.
class LoggedMessageBoxes : public MessageBoxes {
 public:
  LoggedMessageBoxes(MessageBoxes& boxes, RunLog& log) : boxes_(boxes), log_(log) {}

  MessageResult Show(const std::string& prompt, MessageButtons buttons, MessageIcon icon,
                     const std::string& title) override;

 private:
  MessageBoxes& boxes_;
  RunLog& log_;
};

}  // namespace kv

#endif  // KV_APP_SHARED_LOGGED_MESSAGE_BOXES_H_
