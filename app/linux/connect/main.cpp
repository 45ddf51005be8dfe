// KORVANDEL-connect: opens the connection window visibly, so a user can
// dial, sign on and start the client from it. The start-up program never
// shows that window; this program is its second way in (the desktop entry's
// "Connect and Sign On" action).
#include <exception>

#include "app/linux/program.h"
#include "common/run_time_error.h"

int main(int argc, char** argv) {
  try {
    kv::Program program(argc, argv);
    return program.RunConnectionWindow();
  } catch (const kv::RunTimeError& error) {
    kv::EndWithUnexpectedError(error.Description(), error.Number());
  } catch (const std::exception& error) {
    kv::EndWithUnexpectedError(error.what(), 0);
  }
}
