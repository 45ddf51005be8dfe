#ifndef KV_PLATFORM_WIN32_SERVICE_WIN32_UPDATE_SERVICE_CONNECTOR_H_
#define KV_PLATFORM_WIN32_SERVICE_WIN32_UPDATE_SERVICE_CONNECTOR_H_

#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "platform/update_pipe.h"

namespace kv {

// Reaches the update service through the service manager and its pipe. The
// pipe's far end must be the service's own process, so a program of the
// user's that took the pipe's name first never receives a package.
class Win32UpdateServiceConnector : public UpdateServiceConnector {
 public:
  // `wait_ms`: how long a start of the service and each pipe call may take.
  explicit Win32UpdateServiceConnector(std::uint32_t wait_ms = 60000) : wait_ms_(wait_ms) {}

  // Asked of the service manager once: a service the setup registers or
  // removes while the launcher runs counts from the next run.
  bool Installed() override;
  // KORVANDEL in the user's local application data.
  std::string DownloadFolder() override;
  std::unique_ptr<PipeStream> Connect() override;

 private:
  std::uint32_t wait_ms_;
  std::optional<bool> installed_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_SERVICE_WIN32_UPDATE_SERVICE_CONNECTOR_H_
