#include "connection/lazy_component_host.h"

#include <cstdlib>
#include <stdexcept>

namespace kv {

ComponentHost& LazyComponentHost::Host() const {
  if (host_ == nullptr) throw std::logic_error("no component host attached yet");
  return *host_;
}

void LazyComponentHost::Unload(int exit_status) {
  Host().Unload(exit_status);
  std::abort();  // not reached: unloading the window ends the process
}

}  // namespace kv
