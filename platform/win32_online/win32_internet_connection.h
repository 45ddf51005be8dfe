#ifndef KV_PLATFORM_WIN32_ONLINE_WIN32_INTERNET_CONNECTION_H_
#define KV_PLATFORM_WIN32_ONLINE_WIN32_INTERNET_CONNECTION_H_

#include "platform/internet_connection.h"

namespace kv {

// InternetGetConnectedState: connected when it answers non-zero. (Wine
// always answers "connected through a LAN".)
class Win32InternetConnection : public InternetConnection {
 public:
  bool IsConnected() override;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_ONLINE_WIN32_INTERNET_CONNECTION_H_
