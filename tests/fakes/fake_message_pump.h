#ifndef KV_TESTS_FAKES_FAKE_MESSAGE_PUMP_H_
#define KV_TESTS_FAKES_FAKE_MESSAGE_PUMP_H_

#include <functional>

#include "platform/message_pump.h"

namespace kv {

// Counts pumps; a test can hook a handler that runs "during" a pump, the
// way a real window message would.
class FakeMessagePump : public MessagePump {
 public:
  void PumpMessages() override {
    ++count;
    if (on_pump) on_pump();
  }
  int count = 0;
  std::function<void()> on_pump;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_MESSAGE_PUMP_H_
