// Takes the place of the system's icacls.exe in the setup's tests (Wine's
// accepts a grant and changes nothing): records its command line in the
// file KV_ICACLS_RECORD names and ends with the status KV_ICACLS_STATUS
// (default 0), saying so on its output as icacls would.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain() {
  const wchar_t* line = GetCommandLineW();
  wchar_t record[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"KV_ICACLS_RECORD", record, MAX_PATH) > 0) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);
    text.pop_back();
    const HANDLE file = CreateFileW(record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  wchar_t status[16] = {};
  const int code =
      GetEnvironmentVariableW(L"KV_ICACLS_STATUS", status, 16) > 0 ? _wtoi(status) : 0;
  if (code != 0) {
    std::printf("Access is denied.\n");
  } else {
    std::printf("processed file: the folder\nSuccessfully processed 1 files\n");
  }
  return code;
}
