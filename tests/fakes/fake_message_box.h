#ifndef KV_TESTS_FAKES_FAKE_MESSAGE_BOX_H_
#define KV_TESTS_FAKES_FAKE_MESSAGE_BOX_H_

#include <deque>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace kv {

// Records every box; answers from a queue (OK / Yes when the queue is empty).
class FakeMessageBoxes : public MessageBoxes {
 public:
  struct Shown {
    std::string prompt;
    MessageButtons buttons;
    MessageIcon icon;
    std::string title;
  };

  MessageResult Show(const std::string& prompt, MessageButtons buttons, MessageIcon icon,
                     const std::string& title) override {
    shown.push_back({prompt, buttons, icon, title});
    if (!answers.empty()) {
      const MessageResult answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return buttons == MessageButtons::kYesNo ? MessageResult::kYes : MessageResult::kOk;
  }

  // The prompts of the boxes shown, in order.
  std::vector<std::string> Prompts() const {
    std::vector<std::string> prompts;
    for (const Shown& box : shown) prompts.push_back(box.prompt);
    return prompts;
  }

  std::vector<Shown> shown;
  std::deque<MessageResult> answers;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_MESSAGE_BOX_H_
