#ifndef KV_PLATFORM_QT_QT_APPLICATION_H_
#define KV_PLATFORM_QT_QT_APPLICATION_H_

#include "platform/application.h"

namespace kv {

// Ends the process at once: no further events, no window teardown.
class QtApplication : public Application {
 public:
  [[noreturn]] void EndProcess(int exit_status) override;
};

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_APPLICATION_H_
