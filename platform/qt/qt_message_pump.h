#ifndef KV_PLATFORM_QT_QT_MESSAGE_PUMP_H_
#define KV_PLATFORM_QT_QT_MESSAGE_PUMP_H_

#include "platform/message_pump.h"

namespace kv {

// Handles every pending event of the GUI thread and returns.
class QtMessagePump : public MessagePump {
 public:
  void PumpMessages() override;
};

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_MESSAGE_PUMP_H_
