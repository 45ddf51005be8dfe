// Takes the place of the system's icacls.exe in the setup's tests (Wine's
// accepts every change and makes none): adds its command line as a line to
// the file KV_ICACLS_RECORD names, and ends with the status
// KV_ICACLS_STATUS (default 0) when its command line contains
// KV_ICACLS_FAIL_ON (or always, when that is not set), else with 0,
// saying so on its output as icacls would.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

}  // namespace

int wmain() {
  const std::wstring line = GetCommandLineW();
  const std::wstring record = Environment(L"KV_ICACLS_RECORD");
  if (!record.empty()) {
    const std::wstring entry = line + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, entry.c_str(), static_cast<int>(entry.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, entry.c_str(), static_cast<int>(entry.size()), text.data(),
                        size, nullptr, nullptr);
    const HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  const std::wstring status = Environment(L"KV_ICACLS_STATUS");
  const std::wstring fail_on = Environment(L"KV_ICACLS_FAIL_ON");
  const int code = !status.empty() && (fail_on.empty() || line.find(fail_on) != std::wstring::npos)
                       ? _wtoi(status.c_str())
                       : 0;
  if (code != 0) {
    std::printf("Access is denied.\n");
  } else {
    std::printf("processed file\nSuccessfully processed 1 files\n");
  }
  return code;
}
