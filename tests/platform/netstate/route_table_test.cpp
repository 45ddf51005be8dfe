/*
 * Checks the readers that list the interfaces carrying a default route in the kernel's IPv4 and
 * IPv6 route tables. The IPv4 input is tab-separated with a header row. The IPv6 input is
 * space-separated, with no header and the interface name last. Lines with unparsable flags are
 * dropped instead of failing the whole table.
 */
#include "platform/netstate/route_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Header row that starts every IPv4 table; Flags is the fourth column.
const char kHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(DefaultRouteInterfacesV4, FindsTheInterfaceOfAnUpDefaultRoute) {
  // An all-zero destination and mask make the first line a default route; the second line, a
  // subnet route, adds nothing.
  const std::string table = std::string(kHeader) +
                            "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                            "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
  EXPECT_THAT(DefaultRouteInterfacesV4(table), ElementsAre("eth0"));
}

TEST(DefaultRouteInterfacesV4, IgnoresSubnetRoutesDownRoutesAndLoopback) {
  // wlan0's flags 0002 lack the low bit that the eth0 lines carry, and the test treats it as the
  // down route. lo must be left out although its destination and mask are zero.
  const std::string table = std::string(kHeader) +
                            "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                            "wlan0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
                            "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
  EXPECT_THAT(DefaultRouteInterfacesV4(table), IsEmpty());
  // An empty table gives an empty list rather than an error.
  EXPECT_THAT(DefaultRouteInterfacesV4(""), IsEmpty());
}

TEST(DefaultRouteInterfacesV4, SkipsALineWhoseFlagsAreNoNumber) {
  // A flags field that is not hex causes only that line to be skipped, and the following lines are
  // still read.
  const std::string table = std::string(kHeader) +
                            "eth9\t00000000\t010200C0\tzz\t0\t0\t0\t00000000\t0\t0\t0\n"
                            "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  EXPECT_THAT(DefaultRouteInterfacesV4(table), ElementsAre("eth0"));
}

TEST(DefaultRouteInterfacesV6, FindsTheDefaultRouteButNotLoopback) {
  // Thirty-two zeros form an all-zero address. The first and third lines have prefix length 00,
  // while the fe80 line has 40. The third line is lo and must be excluded anyway.
  const std::string zero(32, '0');
  const std::string table = zero + " 00 " + zero +
                            " 00 fe800000000000000000000000000001 00000400 00000001 00000000 "
                            "00000003     eth1\n" +
                            "fe800000000000000000000000000000 40 " + zero + " 00 " + zero +
                            " 00000100 00000001 00000000 00000001     eth1\n" + zero + " 00 " +
                            zero + " 00 " + zero +
                            " ffffffff 00000001 00000000 00200200       lo\n";
  EXPECT_THAT(DefaultRouteInterfacesV6(table), ElementsAre("eth1"));
  // A non-hex flags field drops the line, so a table holding only that route yields nothing.
  EXPECT_THAT(DefaultRouteInterfacesV6(zero + " 00 " + zero + " 00 " + zero +
                                       " 00000400 00000001 00000000 zz     eth2\n"),
              IsEmpty());
}

}  // namespace
}  // namespace kv
