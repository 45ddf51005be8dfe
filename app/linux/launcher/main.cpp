// KORVANDEL: the start-up program. Its whole command line belongs to the
// client, so it takes no options of its own.
#include <exception>
#include <string>
#include <vector>

#include "app/linux/program.h"
#include "common/run_time_error.h"

int main(int argc, char** argv) {
  // Taken before Qt sees the command line: Qt would consume its own options.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    kv::Program program(argc, argv);
    return program.RunLauncher(std::move(arguments));
  } catch (const kv::RunTimeError& error) {
    kv::EndWithUnexpectedError(error.Description(), error.Number());
  } catch (const std::exception& error) {
    kv::EndWithUnexpectedError(error.what(), 0);
  }
}
