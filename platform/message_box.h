#ifndef KV_PLATFORM_MESSAGE_BOX_H_
#define KV_PLATFORM_MESSAGE_BOX_H_

#include <string>

namespace kv {

enum class MessageButtons { kOk, kYesNo };
enum class MessageIcon { kNone, kInformation, kExclamation, kCritical, kQuestion };
enum class MessageResult { kOk, kYes, kNo };

// The application title: a box given no title shows it.
inline constexpr const char* kApplicationTitle = "KVAutoUpdate";

// Modal message boxes. Prompts keep their texts exactly; a lone CR (code
// 13) inside a prompt is a line break. An empty title shows the
// application title. With kYesNo, Yes is the default button.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual MessageResult Show(const std::string& prompt, MessageButtons buttons,
                             MessageIcon icon, const std::string& title) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_MESSAGE_BOX_H_
