// KORVANDEL.exe: the start-up program. Its whole command line belongs to
// the client, so it takes no options of its own.
#include <windows.h>

#include <exception>

#include "app/windows/windows_program.h"
#include "common/run_time_error.h"
#include "platform/win32_process/command_line_text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    kv::WindowsProgram program(kv::ConnectionWindowView::kHidden);
    program.RunLauncher(kv::OwnArgumentText());
  } catch (const kv::RunTimeError& error) {
    kv::EndWithUnexpectedError(error.Description(), error.Number());
  } catch (const std::exception& error) {
    kv::EndWithUnexpectedError(error.what(), 0);
  }
}
