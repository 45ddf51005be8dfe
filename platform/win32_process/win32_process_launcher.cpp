#include "platform/win32_process/win32_process_launcher.h"

#include <windows.h>

#include "common/run_time_error.h"
#include "platform/win32_common/wide_text.h"
#include "platform/win32_common/win32_error.h"

namespace kv {

std::string Win32ProcessLauncher::CommandLine(const std::string& program,
                                              const std::vector<std::string>& arguments) {
  std::string line = program + " ";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  return line;
}

void Win32ProcessLauncher::Start(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  const std::wstring application = Widen(program);
  std::wstring command_line = Widen(CommandLine(program, arguments));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION started{};
  // The program is named on its own, so a path with blanks needs no quotes
  // and no search along PATH takes place.
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &started)) {
    const DWORD code = GetLastError();
    // A missing folder on the way counts as a missing program, too.
    if (code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
        code == ERROR_DIRECTORY) {
      Raise(kErrFileNotFound);
    }
    RaiseForWin32(code, Win32FileAccess::kRead);
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

}  // namespace kv
