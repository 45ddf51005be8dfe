/*
 * Decides whether the machine is online. An injected service query is preferred; otherwise it
 * reads the kernel's IPv4 and IPv6 route tables and checks each default-route interface's
 * operational state in sysfs.
 */
#include "platform/netstate/linux_internet_connection.h"

#include <fstream>
#include <sstream>

#include "platform/netstate/route_table.h"

namespace kv {
namespace {

// A file that cannot be opened yields an empty text, which the route parsers treat as no routes
// and InterfaceIsUp treats as not up.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool InterfaceIsUp(const std::string& name) {
  std::string state = ReadWholeFile("/sys/class/net/" + name + "/operstate");
  while (!state.empty() && (state.back() == '\n' || state.back() == ' ')) state.pop_back();
  // Virtual links (tunnels, some containers' veths) report "unknown" while working.
  return state == "up" || state == "unknown";
}

}  // namespace

LinuxInternetConnection::LinuxInternetConnection(ServiceQuery service_query)
    : service_query_(std::move(service_query)) {}

bool LinuxInternetConnection::IsConnected() {
  if (service_query_) {
    // An empty query, or one that answers nothing, falls through to the route tables.
    if (const std::optional<bool> answer = service_query_()) return *answer;
  }
  std::set<std::string> interfaces = DefaultRouteInterfacesV4(ReadWholeFile("/proc/net/route"));
  interfaces.merge(DefaultRouteInterfacesV6(ReadWholeFile("/proc/net/ipv6_route")));
  for (const std::string& name : interfaces) {
    if (InterfaceIsUp(name)) return true;
  }
  return false;
}

}  // namespace kv
