/*
 * Installs or removes the update service through the service control manager.
 * RegisterUpdateService creates the service, or reconfigures an existing one to the same command,
 * start mode and account. It then sets the description and applies the access rules through
 * SetSecurity. UnregisterUpdateService stops a running service, waits for it to stop, and deletes
 * it. Each returns the system error code, 0 on success.
 */
#include "platform/win32_service/win32_service_registration.h"

#include <windows.h>
#include <sddl.h>

#include "platform/win32_service/service_handle.h"
#include "platform/win32_service/update_pipe_name.h"

namespace kv {
namespace {

constexpr const wchar_t* kDisplayName = L"KORVANDEL Update Service";
constexpr const wchar_t* kDescription =
    L"Installs KORVANDEL updates that the publisher signed, for users who may not write the "
    L"program folder.";

// Returns 0 or the system error. The descriptor from the conversion is freed after setting,
// whether or not the setting succeeded.
std::uint32_t SetSecurity(SC_HANDLE service) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kUpdateServiceSddl, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return GetLastError();
  }
  const BOOL set = SetServiceObjectSecurity(service, DACL_SECURITY_INFORMATION, descriptor);
  const DWORD error = set ? 0 : GetLastError();
  LocalFree(descriptor);
  return error;
}

}  // namespace

std::uint32_t RegisterUpdateService(const std::wstring& program) {
  const ServiceHandle manager(
      OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
  if (manager.get() == nullptr) return GetLastError();
  // Quoted, so a path with blanks is never read as a shorter program.
  const std::wstring command = L"\"" + program + L"\"";
  SC_HANDLE made = CreateServiceW(manager.get(), kUpdateServiceName, kDisplayName,
                                  SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                  SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
  if (made == nullptr) {
    if (GetLastError() != ERROR_SERVICE_EXISTS) return GetLastError();
    // An existing registration is reopened and every setting rewritten, including the LocalSystem
    // account, so it ends up matching a fresh one.
    made = OpenServiceW(manager.get(), kUpdateServiceName, SERVICE_ALL_ACCESS);
    if (made == nullptr) return GetLastError();
    if (!ChangeServiceConfigW(made, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                              SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                              L"LocalSystem", nullptr, kDisplayName)) {
      const DWORD error = GetLastError();
      CloseServiceHandle(made);
      return error;
    }
  }
  const ServiceHandle service(made);
  SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription)};
  // A failure to set the description is ignored; only the security result is returned.
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
  return SetSecurity(service.get());
}

std::uint32_t UnregisterUpdateService() {
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.get() == nullptr) return GetLastError();
  const ServiceHandle service(OpenServiceW(manager.get(), kUpdateServiceName,
                                           SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (service.get() == nullptr) {
    return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? 0 : GetLastError();
  }
  SERVICE_STATUS status{};
  // Stopping fails when the service is not running; the deletion is tried anyway.
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    // A service in the middle of a replacement finishes it first.
    const ULONGLONG deadline = GetTickCount64() + 60000;
    // Polls every 100 ms for up to 60 s. DeleteService runs even if the service has not stopped by
    // then.
    while (QueryServiceStatus(service.get(), &status) &&
           status.dwCurrentState != SERVICE_STOPPED && GetTickCount64() < deadline) {
      Sleep(100);
    }
  }
  return DeleteService(service.get()) ? 0 : GetLastError();
}

}  // namespace kv
