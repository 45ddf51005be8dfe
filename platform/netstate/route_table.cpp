/*
 * Parses the kernel's IPv4 and IPv6 route-table text into the set of non-loopback interfaces that
 * hold an up default route. Lines too short to split into the needed columns are skipped.
 */
#include "platform/netstate/route_table.h"

#include <cstdlib>
#include <sstream>

namespace kv {
namespace {

constexpr unsigned kRouteUp = 0x1;

// The flags field in hex; a field that is not one counts as no flags, so a
// line that cannot be read is skipped rather than ending the caller.
unsigned long FlagBits(const std::string& field) {
  // Only a non-empty field read entirely as hex counts: "0003" gives 3, whose low bit is the up
  // flag, while "" or "3x" give 0.
  char* end = nullptr;
  const unsigned long bits = std::strtoul(field.c_str(), &end, 16);
  return end != nullptr && *end == '\0' && end != field.c_str() ? bits : 0;
}

}  // namespace

std::set<std::string> DefaultRouteInterfacesV4(const std::string& proc_net_route) {
  std::set<std::string> interfaces;
  std::istringstream lines(proc_net_route);
  std::string line;
  // The IPv4 table starts with a title line. The IPv6 table has none, so its loop reads from the
  // first line.
  std::getline(lines, line);  // column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refcnt, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) {
      continue;
    }
    const unsigned long flag_bits = FlagBits(flags);
    // A default route has an all-zero destination and mask; a route without the up bit is ignored.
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
    const unsigned long flag_bits = FlagBits(flags);
    // In the IPv6 table the destination is 32 hex digits and the prefix length is hex, so "00" is
    // a zero-length prefix, the default route.
    if (destination == std::string(32, '0') && prefix == "00" && (flag_bits & kRouteUp) &&
        name != "lo") {
      interfaces.insert(name);
    }
  }
  return interfaces;
}

}  // namespace kv
