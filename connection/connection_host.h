#ifndef KV_CONNECTION_CONNECTION_HOST_H_
#define KV_CONNECTION_CONNECTION_HOST_H_

#include <functional>
#include <memory>

#include "connection/frm_main.h"
#include "launcher/component_host.h"

namespace kv {

class FtpComponentEvents;

// How the window's parts are made; each is called once, when the window is
// created.
struct FrmMainFactories {
  std::function<std::unique_ptr<ConnectionView>()> view;
  std::function<std::unique_ptr<Dialer>()> dialer;
  std::function<std::unique_ptr<FtpComponent>()> ftp;
  std::function<std::unique_ptr<ZlibComponent>()> zlib;
  // Makes the HTTP component and hooks its events to the window (and loads
  // its stored properties); see connection/internet_file_hookup.h.
  std::function<std::shared_ptr<InternetFile>(frmMain& window)> internet_file;
};

// The connection window as the host of the components: the first access to
// any of them (or to the window) creates the window and runs its load
// sequence hidden. The window then stays loaded until the process ends.
class ConnectionHost : public ComponentHost {
 public:
  // `ftp_events` (may be null) receives the FTP component's notifications.
  ConnectionHost(FrmMainServices services, FrmMainFactories factories,
                 FtpComponentEvents* ftp_events);
  ~ConnectionHost() override;

  bool IsLoaded() const override { return window_ != nullptr; }
  InternetFile& ctlIFile() override { return Window().ctlIFile(); }
  FtpComponent& FtpClient() override { return Window().FtpClient(); }
  ZlibComponent& Compressor() override { return Window().Compressor(); }
  [[noreturn]] void Unload(int exit_status) override;

  // The window itself, created and loaded on first use.
  frmMain& Window();

 private:
  FrmMainServices services_;
  FrmMainFactories factories_;
  FtpComponentEvents* ftp_events_;
  std::unique_ptr<frmMain> window_;
};

}  // namespace kv

#endif  // KV_CONNECTION_CONNECTION_HOST_H_
