#ifndef KV_PLATFORM_WIN32_RAS_SYSTEM_RAS_DIALER_H_
#define KV_PLATFORM_WIN32_RAS_SYSTEM_RAS_DIALER_H_

#include "platform/win32_ras/ras_dialer.h"
#include "platform/win32_ras/rasapi32_functions.h"

namespace kv {

namespace ras_detail {
// Made before the dialer that uses it, and gone after it.
struct OwnedRasapi32 {
  Rasapi32Functions functions;
};
}  // namespace ras_detail

// The dialer over the system's own dial-up service, owning its way in.
class SystemRasDialer : private ras_detail::OwnedRasapi32, public RasDialer {
 public:
  SystemRasDialer() : RasDialer(functions) {}
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_RAS_SYSTEM_RAS_DIALER_H_
