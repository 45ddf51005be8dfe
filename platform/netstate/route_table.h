#ifndef KV_PLATFORM_NETSTATE_ROUTE_TABLE_H_
#define KV_PLATFORM_NETSTATE_ROUTE_TABLE_H_

#include <set>
#include <string>

namespace kv {

// Interfaces that carry a default route, read from the kernel's routing
// tables in the text form of /proc/net/route and /proc/net/ipv6_route.
std::set<std::string> DefaultRouteInterfacesV4(const std::string& proc_net_route);
std::set<std::string> DefaultRouteInterfacesV6(const std::string& proc_net_ipv6_route);

}  // namespace kv

#endif  // KV_PLATFORM_NETSTATE_ROUTE_TABLE_H_
