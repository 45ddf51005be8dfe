/*
 * Lets a program find and reach the update service. Installed asks the service manager once and
 * caches the answer. DownloadFolder picks a per-user folder for downloads. Connect starts the
 * service on demand and opens its pipe, accepting the pipe only when its server process is the
 * service's own process. Connect retries until `wait_ms_` has passed and then gives nullptr.
 */
#include "platform/win32_service/win32_update_service_connector.h"

#include <windows.h>

#include "platform/win32_common/wide_text.h"
#include "platform/win32_service/service_handle.h"
#include "platform/win32_service/update_pipe_name.h"
#include "platform/win32_service/win32_pipe_stream.h"

namespace kv {
namespace {

// The service's process while it runs; 0 when it does not.
DWORD RunningProcess(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof status, &needed)) {
    return 0;
  }
  return status.dwCurrentState == SERVICE_RUNNING ? status.dwProcessId : 0;
}

}  // namespace

bool Win32UpdateServiceConnector::Installed() {
  // The first answer, true or false, is kept for the object's life.
  if (!installed_) {
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    const ServiceHandle service(manager.get() == nullptr
                                    ? nullptr
                                    : OpenServiceW(manager.get(), kUpdateServiceName,
                                                   SERVICE_QUERY_STATUS));
    installed_ = service.get() != nullptr;
  }
  return *installed_;
}

std::string Win32UpdateServiceConnector::DownloadFolder() {
  // The buffer has room for the largest environment value Windows allows; a value too long or
  // absent falls back to the temp folder.
  std::wstring base(32768, L'\0');
  DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(),
                                       static_cast<DWORD>(base.size()));
  if (size == 0 || size >= base.size()) {
    size = GetTempPathW(static_cast<DWORD>(base.size()), base.data());
  }
  base.resize(size);
  while (!base.empty() && base.back() == L'\\') base.pop_back();
  const std::wstring folder = base + L"\\KORVANDEL";
  // A failure here, for example because the folder already exists, is ignored.
  CreateDirectoryW(folder.c_str(), nullptr);
  return Narrow(folder);
}

std::unique_ptr<PipeStream> Win32UpdateServiceConnector::Connect() {
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.get() == nullptr) return nullptr;
  const ServiceHandle service(
      OpenServiceW(manager.get(), kUpdateServiceName, SERVICE_START | SERVICE_QUERY_STATUS));
  if (service.get() == nullptr) return nullptr;
  const ULONGLONG deadline = GetTickCount64() + wait_ms_;
  while (GetTickCount64() < deadline) {
    const DWORD process = RunningProcess(service.get());
    if (process == 0) {
      // Stopped (it stops itself when idle) or still starting: a start
      // while it starts or runs is refused harmlessly.
      StartServiceW(service.get(), 0, nullptr);
      Sleep(50);
      continue;
    }
    // SECURITY_IDENTIFICATION lets the server identify this caller but not act as it.
    HANDLE pipe = CreateFileW(kUpdatePipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                              nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_PIPE_BUSY) {
        WaitNamedPipeW(kUpdatePipeName, 1000);
      } else {
        Sleep(50);  // the service has not made its pipe yet
      }
      continue;
    }
    ULONG server = 0;
    // A pipe of that name held by any other process is refused outright, without retrying.
    if (!GetNamedPipeServerProcessId(pipe, &server) || server != process) {
      CloseHandle(pipe);
      return nullptr;
    }
    return std::make_unique<Win32PipeStream>(pipe, wait_ms_);
  }
  return nullptr;
}

}  // namespace kv
