// KORVANDEL-connect.exe: opens the connection window visibly, so a user can
// dial, sign on and start the client from it. The start-up program never
// shows that window; this program is its second way in (the Start menu's
// "Connect and Sign On").
#include <windows.h>

#include <exception>

#include "app/windows/windows_program.h"
#include "common/run_time_error.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    kv::WindowsProgram program(kv::ConnectionWindowView::kSignOnForm);
    program.RunConnectionWindow();
  } catch (const kv::RunTimeError& error) {
    kv::EndWithUnexpectedError(error.Description(), error.Number());
  } catch (const std::exception& error) {
    kv::EndWithUnexpectedError(error.what(), 0);
  }
}
