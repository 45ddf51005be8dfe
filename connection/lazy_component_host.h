#ifndef KV_CONNECTION_LAZY_COMPONENT_HOST_H_
#define KV_CONNECTION_LAZY_COMPONENT_HOST_H_

#include "launcher/component_host.h"

namespace kv {

// Stands for the connection window before it can be made: the main module
// needs a component host, and the window needs the main module. Calls go to
// the host attached later. Until then nothing is loaded; asking for a
// component or an unload before it is a wiring fault (std::logic_error).
class LazyComponentHost : public ComponentHost {
 public:
  void Attach(ComponentHost& host) { host_ = &host; }

  bool IsLoaded() const override { return host_ != nullptr && host_->IsLoaded(); }
  InternetFile& ctlIFile() override { return Host().ctlIFile(); }
  FtpComponent& FtpClient() override { return Host().FtpClient(); }
  ZlibComponent& Compressor() override { return Host().Compressor(); }
  [[noreturn]] void Unload(int exit_status) override;

 private:
  ComponentHost& Host() const;

  ComponentHost* host_ = nullptr;
};

}  // namespace kv

#endif  // KV_CONNECTION_LAZY_COMPONENT_HOST_H_
