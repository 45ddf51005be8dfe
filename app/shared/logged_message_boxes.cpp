#include "app/shared/logged_message_boxes.h"

namespace kv {
namespace {

const char* AnswerName(MessageResult result) {
  switch (result) {
    case MessageResult::kOk:
      return "OK";
    case MessageResult::kYes:
      return "Yes";
    case MessageResult::kNo:
      return "No";
  }
  return "?";
}

}  // namespace

MessageResult LoggedMessageBoxes::Show(const std::string& prompt, MessageButtons buttons,
                                       MessageIcon icon, const std::string& title) {
  // Written before the box opens: a run that ends while it is up still
  // shows what the user was told.
  log_.Write("box \"" + (title.empty() ? std::string(kApplicationTitle) : title) + "\": " + prompt);
  const MessageResult answer = boxes_.Show(prompt, buttons, icon, title);
  log_.Write(std::string("box answered ") + AnswerName(answer));
  return answer;
}

}  // namespace kv
