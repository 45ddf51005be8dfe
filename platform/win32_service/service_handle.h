#ifndef KV_PLATFORM_WIN32_SERVICE_SERVICE_HANDLE_H_
#define KV_PLATFORM_WIN32_SERVICE_SERVICE_HANDLE_H_

#include <windows.h>

namespace kv {

// A handle of the service manager or of a service, closed when it goes.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_SERVICE_SERVICE_HANDLE_H_
