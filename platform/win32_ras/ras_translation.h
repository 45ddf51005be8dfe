#ifndef KV_PLATFORM_WIN32_RAS_RAS_TRANSLATION_H_
#define KV_PLATFORM_WIN32_RAS_RAS_TRANSLATION_H_

#include <cstdint>
#include <string>

#include "platform/win32_ras/ras_functions.h"

namespace kv {

// What the connection window shows while the service sets up a call to
// `entry` and reports `state`.
std::string RasStatusText(RASCONNSTATE state, const std::string& entry);

// Service results that mean the call was not answered in time: the window
// reports them as a time-out, not as an error.
bool IsRasTimeOut(DWORD code);

// A failed dial's result as the window keeps it: never 0 (which would read
// as connected) and within a 16-bit whole number.
std::int32_t DialResultFor(DWORD code);

// Results meaning the service itself cannot be reached on this machine.
bool IsRasMissing(DWORD code);

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_RAS_RAS_TRANSLATION_H_
