#ifndef KV_PLATFORM_INTERNET_CONNECTION_H_
#define KV_PLATFORM_INTERNET_CONNECTION_H_

namespace kv {

// Whether the machine has a working Internet connection, as the system
// reports it.
class InternetConnection {
 public:
  virtual ~InternetConnection() = default;
  virtual bool IsConnected() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_INTERNET_CONNECTION_H_
