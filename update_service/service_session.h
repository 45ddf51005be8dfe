#ifndef KV_UPDATE_SERVICE_SERVICE_SESSION_H_
#define KV_UPDATE_SERVICE_SERVICE_SESSION_H_

#include <atomic>
#include <optional>
#include <string>

#include "package/delta_header.h"
#include "package/package_header.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/patch_component.h"
#include "platform/update_pipe.h"
#include "platform/zlib_component.h"
#include "update_service/machine_update_settings.h"
#include "update_service/service_frames.h"

namespace kv {

// The update service's side of a connection. It takes a package's bytes,
// never a path, and trusts nothing the launcher says: the publisher key
// and the program folder are the machine's, the target must be one of the
// two files it serves in that folder, and the package is proven (header,
// signature, target, release against the service's own kept copy, length
// bound) before anything is written, and its unpacked content is checked
// before it replaces the target. A delta is proven the same way and must
// also start from exactly the installed target; what it makes must be the
// signed file. Whatever ends a request early (broken
// frames, a disconnect, a refusal, an error of the machine) leaves the
// program folder as it was.
class UpdateService {
 public:
  struct Parts {
    FileSystem& files;
    Crypto& crypto;
    ZlibComponent& zlib;
    PatchComponent& patcher;
  };

  UpdateService(Parts parts, MachineUpdateSettings settings)
      : parts_(parts), settings_(std::move(settings)) {}

  // Serves one connection to its end and returns what it reported (the
  // outcome also when the launcher was gone before hearing it); nothing
  // when the launcher left before making a whole request. Connections may
  // be served from several threads: one is installed at a time, the others
  // hear kBusy.
  std::optional<OutcomeReport> Serve(PipeStream& pipe);

  // Removes what a request cut short by the end of the service's process
  // left in the folder. Called when the service starts.
  void CleanLeftovers();

  // The files the service keeps for a target it serves, all in the
  // program folder.
  struct TargetFiles {
    std::string target;     // the file the package replaces
    std::string kept_copy;  // the last installed package: the release reference
    std::string incoming;   // the package or delta as it arrives
    std::string unpacked;   // the new file before it replaces the target
  };
  // Nothing for a target name the service does not serve.
  std::optional<TargetFiles> FilesFor(const std::string& target_name) const;

 private:
  OutcomeReport Install(PipeStream& pipe, const InstallRequest& request, const TargetFiles& files,
                        bool& launcher_left);
  // Where the package's bytes, once received, start the new file and how
  // long it is to be; nothing when the front does not prove it fit.
  struct Proven {
    std::int64_t data_offset = 0;
    std::int64_t length_bound = 0;  // the most bytes the whole package may take
    PackageHeader made;             // what the new file must be
  };
  std::optional<Proven> ProveFull(const InstallRequest& request, const TargetFiles& files,
                                  std::string_view first_bytes);
  std::optional<Proven> ProveDelta(const InstallRequest& request, const TargetFiles& files,
                                   std::string_view first_bytes);
  // Makes the new file into `files.unpacked`; false when the bytes do not
  // make it.
  bool Make(const InstallRequest& request, const TargetFiles& files, const Proven& proven);
  std::optional<PackageHeader> KeptHeader(const TargetFiles& files, const std::string& name);
  void DeleteWork(const TargetFiles& files);

  Parts parts_;
  MachineUpdateSettings settings_;
  std::atomic<bool> busy_{false};
};

// Whether `path` names the same file as `expected`: the same text but for
// letter case, the direction of slashes and doubled separators.
bool SameDrivePath(const std::string& path, const std::string& expected);

}  // namespace kv

#endif  // KV_UPDATE_SERVICE_SERVICE_SESSION_H_
