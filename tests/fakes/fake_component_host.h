/*
 * A ComponentHost whose components are pointers the test sets. Any component request marks the
 * host loaded and returns the pointed-to component. Unload records the exit status and throws
 * ProcessEnded, so a test can check both the status and that the call did not return.
 */
#ifndef KV_TESTS_FAKES_FAKE_COMPONENT_HOST_H_
#define KV_TESTS_FAKES_FAKE_COMPONENT_HOST_H_

#include <functional>
#include <optional>
#include <stdexcept>

#include "fakes/fake_application.h"
#include "launcher/component_host.h"

namespace kv {

// A connection window stand-in: components come from the test (set the
// pointers); any access loads the window.
class FakeComponentHost : public ComponentHost {
 public:
  bool IsLoaded() const override { return loaded; }
  InternetFile& ctlIFile() override { return *Load(internet_file); }
  FtpComponent& FtpClient() override { return *Load(ftp); }
  ZlibComponent& Compressor() override { return *Load(zlib); }
  [[noreturn]] void Unload(int exit_status) override {
    unloaded_with = exit_status;
    throw ProcessEnded{exit_status};
  }

  bool loaded = false;
  std::optional<int> unloaded_with;
  InternetFile* internet_file = nullptr;
  FtpComponent* ftp = nullptr;
  ZlibComponent* zlib = nullptr;

 private:
  // loaded is set before the null check, so asking for a component the test did not provide still
  // counts as loading the window, and then throws logic_error.
  template <typename T>
  T* Load(T* component) {
    loaded = true;
    if (component == nullptr) throw std::logic_error("component not provided by the test");
    return component;
  }
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_COMPONENT_HOST_H_
