#include "platform/qt/qt_application.h"

#include <cstdio>
#include <cstdlib>

namespace kv {

void QtApplication::EndProcess(int exit_status) {
  // Every path of the program ends here; nothing after the closing step may
  // run, so skip Qt's teardown (windows vanish with the X connection).
  std::fflush(nullptr);
  std::_Exit(exit_status);
}

}  // namespace kv
