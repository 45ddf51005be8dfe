#ifndef KV_LAUNCHER_HTTP_PACKAGE_TRANSPORT_H_
#define KV_LAUNCHER_HTTP_PACKAGE_TRANSPORT_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/rate_floor.h"
#include "httpfile/internet_file.h"
#include "launcher/package_transport.h"
#include "launcher/progress_throttle.h"
#include "launcher/shared_state.h"
#include "platform/credentials.h"
#include "platform/file_system.h"
#include "platform/ftp_component.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/ui/internet_file_host.h"
#include "platform/ui/progress_view.h"

namespace kv {

// Packages over HTTP or HTTPS with the connection window's InternetFile,
// through the system's proxy settings. A cut transfer continues only while
// the server's file is the one it started on: the validator of the answer
// the bytes came from is kept beside the download, and the continuation
// asks the server to send the rest only if its file still has it.
class HttpPackageTransport : public PackageTransport, private InternetFileHost {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  struct Parts {
    InternetFile& file;
    FileSystem& files;
    ProgressView& progress;
    MessageBoxes& boxes;
    MessagePump& pump;
    SharedState& state;
    // Where the account comes from when the server asks for one.
    Credentials& credentials;
  };

  // `ca_file`: the PEM bundle trusted for the server; empty: the system's.
  HttpPackageTransport(Parts parts, std::string ca_file, const RateFloorFigures& floor,
                       Clock clock = &std::chrono::steady_clock::now);

  // Where the validator of a download's bytes is kept.
  static std::string ValidatorPath(const std::string& download) { return download + ".validator"; }

  bool Open() override { return true; }
  void Close() override {}
  // One look at the file's front answers both this and ReadStart.
  std::int64_t RemoteSize(const std::string& remote) override;
  TransferEnd ReadStart(const std::string& remote, std::size_t count,
                        std::string& bytes) override;
  void SetTransferLimit(std::int64_t max_bytes) override { limit_ = max_bytes; }
  TransferEnd Get(const std::string& download, const std::string& remote) override;
  TransferEnd Resume(const std::string& download, const std::string& remote,
                     std::int64_t offset) override;

 private:
  struct Look {
    std::string remote;
    std::optional<std::string> front;
    std::int64_t length = -1;
  };
  const Look& LookAt(const std::string& remote);
  void Prepare(const std::string& download, const std::string& remote);
  // Points the component at `remote`, with the account for its host.
  void Address(const std::string& remote);
  TransferEnd Run(bool resume);
  void KeepValidator(const std::string& download, TransferEnd end);

  // The component's events while one of this transport's transfers runs.
  void DownloadComplete() override;
  void DownloadProgress(std::int32_t bytes) override;
  void DownloadError(const std::string& description) override;
  void DownloadCancelled(std::int32_t position) override;

  Parts parts_;
  std::string ca_file_;
  RateFloorFigures floor_figures_;
  Clock clock_;
  std::int64_t limit_ = -1;
  std::optional<Look> look_;

  enum class Event { kNone, kComplete, kError, kTooLong, kPositionRefused, kCancelled };
  Event event_ = Event::kNone;
  bool too_slow_ = false;
  std::int64_t size_ = 0;
  std::optional<RateFloor> floor_;
  ProgressThrottle throttle_;
};

}  // namespace kv

#endif  // KV_LAUNCHER_HTTP_PACKAGE_TRANSPORT_H_
