#ifndef KV_PLATFORM_WIN32_UI_WIN32_APPLICATION_H_
#define KV_PLATFORM_WIN32_UI_WIN32_APPLICATION_H_

#include "platform/application.h"

namespace kv {

// Ends the process with ExitProcess.
class Win32Application : public Application {
 public:
  [[noreturn]] void EndProcess(int exit_status) override;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_UI_WIN32_APPLICATION_H_
