#ifndef KV_TESTS_SUPPORT_WIN32_SERVICE_SUPPORT_H_
#define KV_TESTS_SUPPORT_WIN32_SERVICE_SUPPORT_H_

// The system's sc tool and the service manager, for tests that register,
// start and remove the update service in their Wine prefix.
#include <windows.h>

#include <string>

#include "support/win32_test_support.h"

namespace kv::win32test {

struct ScAnswer {
  DWORD exit_code = 0;
  std::string output;
};

// Runs the system's sc.exe with `arguments` and returns what it printed.
inline ScAnswer RunSc(const std::wstring& arguments) {
  TempFolder scratch;
  const std::wstring output = Wide(scratch / "sc-output.txt");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring sc = std::wstring(system) + L"\\sc.exe";
  std::wstring command = L"sc " + arguments;
  PROCESS_INFORMATION started{};
  ScAnswer answer;
  if (CreateProcessW(sc.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &started)) {
    WaitForSingleObject(started.hProcess, 120000);
    GetExitCodeProcess(started.hProcess, &answer.exit_code);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
  } else {
    answer.exit_code = GetLastError();
  }
  CloseHandle(file);
  answer.output = ReadFileBytes(Utf8(output)).value_or("");
  // Some builds of the tool write UTF-16.
  if (answer.output.size() >= 2 && answer.output.size() % 2 == 0 && answer.output[1] == '\0') {
    answer.output = Utf8(std::wstring(reinterpret_cast<const wchar_t*>(answer.output.data()),
                                      answer.output.size() / 2));
  }
  return answer;
}

// The service's state (SERVICE_RUNNING, ...); 0 when it is not registered.
inline DWORD ServiceState(const wchar_t* name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return 0;
  SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
  DWORD state = 0;
  SERVICE_STATUS status{};
  if (service != nullptr && QueryServiceStatus(service, &status)) state = status.dwCurrentState;
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return state;
}

}  // namespace kv::win32test

#endif  // KV_TESTS_SUPPORT_WIN32_SERVICE_SUPPORT_H_
