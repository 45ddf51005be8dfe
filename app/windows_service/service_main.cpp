// KORVANDEL-update-service.exe: the update service. Run by the service
// manager it serves the update pipe until stopped or idle; the setup runs
// it with /register or /unregister to add or remove the service.
#include <windows.h>

#include <cwchar>
#include <exception>
#include <string>

#include "common/run_time_error.h"
#include "platform/cng/cng_crypto.h"
#include "platform/win32_fs/win32_file_system.h"
#include "platform/win32_registry/win32_registry.h"
#include "platform/win32_service/update_pipe_name.h"
#include "platform/win32_service/win32_pipe_server.h"
#include "platform/win32_service/win32_service_registration.h"
#include "platform/zlib/zlib_file_component.h"
#include "platform/zstd/zstd_patch_component.h"
#include "settings/common_registry.h"
#include "update_service/machine_update_settings.h"
#include "update_service/service_session.h"

namespace {

// A minute without a launcher: the service is not worth keeping in memory.
constexpr DWORD kIdleMs = 60000;
// A launcher that neither sends nor reads for this long is taken for gone.
constexpr DWORD kPipeWaitMs = 60000;

SERVICE_STATUS_HANDLE status_handle = nullptr;
HANDLE stop_event = nullptr;

void Report(DWORD state, DWORD exit_code = NO_ERROR) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exit_code;
  status.dwWaitHint = state == SERVICE_RUNNING ? 0 : 5000;
  SetServiceStatus(status_handle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    Report(SERVICE_STOP_PENDING);
    SetEvent(stop_event);
  }
  return NO_ERROR;
}

// Everything the service trusts is read here, as the service, from the
// machine's key.
DWORD Serve() {
  kv::Win32Registry registry;
  kv::CommonRegistry settings_reader(registry);
  const kv::MachineUpdateSettings settings = kv::ReadMachineUpdateSettings(settings_reader);
  kv::Win32FileSystem files;
  kv::CngCrypto crypto;
  kv::ZlibFileComponent zlib(files);
  kv::ZstdPatchComponent patcher(files);
  kv::UpdateService service({files, crypto, zlib, patcher}, settings);
  service.CleanLeftovers();
  kv::Win32PipeServer server(
      [&service](kv::PipeStream& pipe) {
        try {
          service.Serve(pipe);
        } catch (const std::exception&) {
          // One connection's failure (the pipe answer is lost) ends only that connection.
        }
      },
      kPipeWaitMs);
  return server.Run(stop_event, kIdleMs) ? NO_ERROR : ERROR_PIPE_BUSY;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  status_handle = RegisterServiceCtrlHandlerExW(kv::kUpdateServiceName, Control, nullptr);
  if (status_handle == nullptr) return;
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop_event == nullptr) {
    Report(SERVICE_STOPPED, GetLastError());
    return;
  }
  Report(SERVICE_RUNNING);
  DWORD exit_code = NO_ERROR;
  try {
    exit_code = Serve();
  } catch (const std::exception&) {
    exit_code = ERROR_EXCEPTION_IN_SERVICE;
  }
  Report(SERVICE_STOPPED, exit_code);
}

std::wstring OwnPath() {
  std::wstring path(32768, L'\0');
  const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(size);
  return path;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"/register") == 0) {
    return static_cast<int>(kv::RegisterUpdateService(OwnPath()));
  }
  if (argc == 2 && std::wcscmp(argv[1], L"/unregister") == 0) {
    return static_cast<int>(kv::UnregisterUpdateService());
  }
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kv::kUpdateServiceName), ServiceMain},
                                  {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
