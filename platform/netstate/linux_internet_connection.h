#ifndef KV_PLATFORM_NETSTATE_LINUX_INTERNET_CONNECTION_H_
#define KV_PLATFORM_NETSTATE_LINUX_INTERNET_CONNECTION_H_

#include <functional>
#include <optional>

#include "platform/internet_connection.h"

namespace kv {

// Asks the network manager service first (its answer, when it runs);
// otherwise the machine counts as connected when an interface other than
// loopback is up and carries a default route.
class LinuxInternetConnection : public InternetConnection {
 public:
  using ServiceQuery = std::function<std::optional<bool>()>;
  explicit LinuxInternetConnection(ServiceQuery service_query = {});
  bool IsConnected() override;

 private:
  ServiceQuery service_query_;
};

}  // namespace kv

#endif  // KV_PLATFORM_NETSTATE_LINUX_INTERNET_CONNECTION_H_
