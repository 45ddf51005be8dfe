#ifndef KV_LAUNCHER_DELTA_FETCH_H_
#define KV_LAUNCHER_DELTA_FETCH_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/package_transport.h"
#include "package/delta_check.h"
#include "package/delta_header.h"
#include "package/package_header.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/patch_component.h"
#include "platform/run_log.h"

namespace kv {

// Brings a stale package's new release as a delta from the installed one,
// published beside the full package as "<package>.from-<release>", and
// makes the new file from it. Nothing of a delta is applied before its
// front is proven the publisher's for this target, to start from exactly
// the installed file and to lead past the installed release; the made
// file counts only when its length and digest are the signed ones. Every
// other end short of a cancel, a server too slow or an error of this
// machine means the full package: the reason goes to the run log, never
// to a box, and nothing of the delta is left behind.
class DeltaFetch {
 public:
  struct Parts {
    FileSystem& files;
    Crypto& crypto;
    PatchComponent& patcher;
    RunLog& log;
  };

  // One package's delta.
  struct Job {
    std::string remote;       // the full package's name on the road in use
    std::string target;       // the installed file the delta patches
    std::string target_name;  // the name the publisher's signature binds
    PackageHeader installed;  // the release the kept copy says is installed
    // The size the update check was told for the full package; -1:
    // unknown.
    std::int64_t full_size = -1;
    std::string download;  // where the delta arrives
    std::string made;      // where the new file is made
  };

  enum class Brought {
    kWhole,       // the download holds the whole delta, its front proven
    kFullNeeded,  // no usable delta: nothing of it is left
    kStopped,     // cancelled or too slow: nothing of it is left
  };

  DeltaFetch(Parts parts, std::string publisher_key)
      : parts_(parts), publisher_key_(std::move(publisher_key)) {}

  // Looks at the delta's front and, when it fits what is installed,
  // brings the delta into `job.download`, held to TransferLimit.
  Brought Bring(PackageTransport& transport, const Job& job);

  // Proves the brought delta's front again (the server's file may have
  // changed since it was looked at), applies it into `job.made` and checks
  // the made file. False when the full package is needed, with neither
  // file left. Errors of the machine are raised, after deleting both.
  bool Make(const Job& job);

  // Where the delta from `release` is published beside the package named
  // `remote` (an FTP path or a web address).
  static std::string RemoteName(const std::string& remote, std::uint64_t release) {
    return remote + ".from-" + std::to_string(release);
  }

  // The most bytes a delta may take: LongestDelta, never more than the
  // full package (it would save nothing) nor than the server's size. -1
  // for a size that is unknown.
  static std::int64_t TransferLimit(std::uint64_t front_length, std::uint64_t new_length,
                                    std::int64_t server_size, std::int64_t full_size);

 private:
  // The delta front of `first_bytes` when it may be applied to what is
  // installed; nothing (logged) otherwise.
  std::optional<DeltaFront> UsableFront(const Job& job, std::string_view first_bytes);
  void PassOver(const Job& job, const std::string& why);
  // Deletes the delta and the made file.
  void Discard(const Job& job);

  Parts parts_;
  std::string publisher_key_;
  // The installed file's length and digest, read once a delta is looked at.
  std::optional<FileDigest> installed_file_;
};

}  // namespace kv

#endif  // KV_LAUNCHER_DELTA_FETCH_H_
