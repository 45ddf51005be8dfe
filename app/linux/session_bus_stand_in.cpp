#include "app/linux/session_bus_stand_in.h"

#include <cstdlib>

namespace kv {
namespace {

constexpr char kSessionBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// A socket in a folder that does not exist: connecting fails at once.
constexpr char kUnreachableBus[] = "unix:path=/nonexistent/korvandel/no-session-bus";

}  // namespace

SessionBusStandIn::SessionBusStandIn() {
  if (std::getenv(kSessionBusVariable) == nullptr) {
    named_ = setenv(kSessionBusVariable, kUnreachableBus, 0) == 0;
  }
}

void SessionBusStandIn::Release() {
  if (named_) {
    unsetenv(kSessionBusVariable);
    named_ = false;
  }
}

}  // namespace kv
