/*
 * Declares the FTP package transport, a thin PackageTransport over an FtpComponent it does not
 * own. Close, RemoteSize and SetTransferLimit pass straight through to the component, while Open
 * and the three transfer calls are defined in ftp_package_transport.cpp.
 */
#ifndef KV_LAUNCHER_FTP_PACKAGE_TRANSPORT_H_
#define KV_LAUNCHER_FTP_PACKAGE_TRANSPORT_H_

#include "launcher/package_transport.h"
#include "launcher/update_settings.h"
#include "platform/credentials.h"
#include "platform/ftp_component.h"
#include "platform/message_box.h"
#include "platform/run_log.h"

namespace kv {

// Packages over FTP (or FTPS) with the connection window's FTP component,
// whose notification handlers show the progress and carry out a cancel.
class FtpPackageTransport : public PackageTransport {
 public:
  // Every dependency except the rate floor figures is held by reference, so each must outlive the
  // transport.
  FtpPackageTransport(FtpComponent& ftp, Credentials& credentials, MessageBoxes& boxes,
                      RunLog& log, const UpdateSettings& settings, const RateFloorFigures& floor)
      : ftp_(ftp),
        credentials_(credentials),
        boxes_(boxes),
        log_(log),
        settings_(settings),
        floor_(floor) {}

  bool Open() override;
  void Close() override { ftp_.Disconnect(); }
  std::int64_t RemoteSize(const std::string& remote) override {
    return ftp_.RemoteFileSize(remote);
  }
  TransferEnd ReadStart(const std::string& remote, std::size_t count,
                        std::string& bytes) override;
  void SetTransferLimit(std::int64_t max_bytes) override { ftp_.SetTransferLimit(max_bytes); }
  TransferEnd Get(const std::string& download, const std::string& remote) override;
  TransferEnd Resume(const std::string& download, const std::string& remote,
                     std::int64_t offset) override;

 private:
  FtpComponent& ftp_;
  Credentials& credentials_;
  MessageBoxes& boxes_;
  RunLog& log_;
  // Open reads the host, user and port from it on each call.
  const UpdateSettings& settings_;
  // Copied by value, so the caller's figures need not outlive construction.
  RateFloorFigures floor_;
};

}  // namespace kv

#endif  // KV_LAUNCHER_FTP_PACKAGE_TRANSPORT_H_
