#ifndef KV_UPDATE_SERVICE_SERVICE_CLIENT_H_
#define KV_UPDATE_SERVICE_SERVICE_CLIENT_H_

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"
#include "platform/update_pipe.h"
#include "update_service/service_frames.h"

namespace kv {

// How a package handed to the service ended, as the launcher sees it.
struct HandOverResult {
  enum class Kind {
    kInstalled,  // the service replaced the target
    kRefused,    // the service found the package wanting
    kRejected,   // the service would not take the request (folder, protocol, busy)
    kFailed,     // an error of the service's machine, `error_number`
    kNoAnswer,   // the connection ended without an outcome
  };
  Kind kind;
  std::int32_t error_number = 0;
};

// Sends the downloaded package or delta (`kind`) at `package_path` (a file
// of the user's) to the service as its bytes, for `target_name` replacing
// `target_path`, and
// waits for the outcome, telling `on_step` each step the service reports.
// Raises when the package cannot be read.
HandOverResult HandPackageToService(PipeStream& pipe, FileSystem& files,
                                    const std::string& package_path,
                                    const std::string& target_name,
                                    const std::string& target_path, PackageKind kind,
                                    const std::function<void(ServiceStep)>& on_step);

}  // namespace kv

#endif  // KV_UPDATE_SERVICE_SERVICE_CLIENT_H_
