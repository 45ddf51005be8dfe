#ifndef KV_PLATFORM_WIN32_SERVICE_WIN32_SERVICE_REGISTRATION_H_
#define KV_PLATFORM_WIN32_SERVICE_WIN32_SERVICE_REGISTRATION_H_

#include <cstdint>
#include <string>

namespace kv {

// Who may do what with the update service: the system and administrators
// all, authenticated users query it and start it (RP), never stop,
// reconfigure or delete it.
inline constexpr const wchar_t* kUpdateServiceSddl =
    L"D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
    L"(A;;CCLCSWRPLOCRRC;;;AU)";

// Registers the update service for `program` (its full path), to run as
// LocalSystem and be started on demand, with the security descriptor above.
// A registration already there is brought up to date. Returns the system
// error code, 0 on success.
std::uint32_t RegisterUpdateService(const std::wstring& program);

// Stops the service if it runs and removes its registration; 0 also when
// it was not registered.
std::uint32_t UnregisterUpdateService();

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_SERVICE_WIN32_SERVICE_REGISTRATION_H_
