#ifndef KV_PLATFORM_MESSAGE_PUMP_H_
#define KV_PLATFORM_MESSAGE_PUMP_H_

namespace kv {

// Handles every window message waiting for the program's one thread and
// returns at once when none is waiting. The only form of waiting besides
// modal message boxes.
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  virtual void PumpMessages() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_MESSAGE_PUMP_H_
