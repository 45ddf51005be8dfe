#ifndef KV_LAUNCHER_IS_ONLINE_H_
#define KV_LAUNCHER_IS_ONLINE_H_

namespace kv {

class InternetConnection;
class MessagePump;

// True when the platform reports an Internet connection. Pumps the
// waiting messages once after asking.
bool IsOnline(InternetConnection& connection, MessagePump& pump);

}  // namespace kv

#endif  // KV_LAUNCHER_IS_ONLINE_H_
