#include "platform/netstate/route_table.h"

#include <sstream>

namespace kv {
namespace {

constexpr unsigned kRouteUp = 0x1;

}  // namespace

std::set<std::string> DefaultRouteInterfacesV4(const std::string& proc_net_route) {
  std::set<std::string> interfaces;
  std::istringstream lines(proc_net_route);
  std::string line;
  std::getline(lines, line);  // column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refcnt, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) {
      continue;
    }
    const unsigned long flag_bits = std::stoul(flags, nullptr, 16);
    if (destination == "00000000" && mask == "00000000" && (flag_bits & kRouteUp) && name != "lo") {
      interfaces.insert(name);
    }
  }
  return interfaces;
}

std::set<std::string> DefaultRouteInterfacesV6(const std::string& proc_net_ipv6_route) {
  std::set<std::string> interfaces;
  std::istringstream lines(proc_net_ipv6_route);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, source_prefix, next_hop, metric, refcnt, use, flags,
        name;
    if (!(fields >> destination >> prefix >> source >> source_prefix >> next_hop >> metric >>
          refcnt >> use >> flags >> name)) {
      continue;
    }
    const unsigned long flag_bits = std::stoul(flags, nullptr, 16);
    if (destination == std::string(32, '0') && prefix == "00" && (flag_bits & kRouteUp) &&
        name != "lo") {
      interfaces.insert(name);
    }
  }
  return interfaces;
}

}  // namespace kv
