#ifndef KV_PLATFORM_NETWORKMANAGER_NM_ONLINE_H_
#define KV_PLATFORM_NETWORKMANAGER_NM_ONLINE_H_

#include <QDBusConnection>
#include <optional>

namespace kv {

// Whether the network service reports full Internet access: its global
// state is "connected (global)". Nothing when the service does not run or
// does not answer. Fits LinuxInternetConnection's service query.
std::optional<bool> NetworkManagerReportsOnline(const QDBusConnection& bus);

}  // namespace kv

#endif  // KV_PLATFORM_NETWORKMANAGER_NM_ONLINE_H_
