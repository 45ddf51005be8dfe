#ifndef KV_PLATFORM_WIN32_UI_WIN32_MESSAGE_PUMP_H_
#define KV_PLATFORM_WIN32_UI_WIN32_MESSAGE_PUMP_H_

#include "platform/message_pump.h"

namespace kv {

// Handles every message waiting for this thread and returns when none is
// left. A quit request is put back for the loop that owns it.
class Win32MessagePump : public MessagePump {
 public:
  void PumpMessages() override;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_UI_WIN32_MESSAGE_PUMP_H_
