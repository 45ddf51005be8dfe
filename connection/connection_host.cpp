/*
 * Creates the connection window on first use for the component host, then returns the same window
 * until the process ends.
 */
#include "connection/connection_host.h"

#include <cstdlib>
#include <utility>

#include "platform/application.h"
#include "platform/ftp_component.h"
#include "platform/zlib_component.h"

namespace kv {

ConnectionHost::ConnectionHost(FrmMainServices services, FrmMainFactories factories,
                               FtpComponentEvents* ftp_events)
    : services_(services), factories_(std::move(factories)), ftp_events_(ftp_events) {}

ConnectionHost::~ConnectionHost() = default;

frmMain& ConnectionHost::Window() {
  if (!window_) {
    FrmMainComponents components;
    components.dialer = factories_.dialer();
    components.ftp = factories_.ftp();
    components.zlib = factories_.zlib();
    // The FTP component gets its event sink before the window takes ownership of it.
    components.ftp->SetEvents(ftp_events_);
    window_ = std::make_unique<frmMain>(services_, factories_.view(), std::move(components));
    // The HTTP component is made after the window, since its factory hooks it to the window, and
    // before Load runs.
    window_->AttachInternetFile(factories_.internet_file(*window_));
    window_->Load();
  }
  return *window_;
}

void ConnectionHost::Unload(int exit_status) {
  // A window's own Unload ends the process, so the host's EndProcess runs only when no window was
  // ever made.
  if (window_) window_->Unload(exit_status);
  services_.application.EndProcess(exit_status);
  std::abort();  // EndProcess does not return
}

}  // namespace kv
