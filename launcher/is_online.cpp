/*
 * Asks the platform whether it is connected, then lets the waiting window messages run before
 * answering.
 */
#include "launcher/is_online.h"

#include "platform/internet_connection.h"
#include "platform/message_pump.h"

namespace kv {

bool IsOnline(InternetConnection& connection, MessagePump& pump) {
  const bool connected = connection.IsConnected();
  pump.PumpMessages();
  return connected;
}

}  // namespace kv
