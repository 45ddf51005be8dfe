#ifndef KV_LAUNCHER_INSTALL_UPDATES_H_
#define KV_LAUNCHER_INSTALL_UPDATES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/component_host.h"
#include "launcher/main_module.h"
#include "launcher/offer_record.h"
#include "launcher/package_transport.h"
#include "package/package_check.h"
#include "package/package_header.h"
#include "platform/ui/progress_view.h"
#include "launcher/shared_state.h"
#include "launcher/update_settings.h"
#include "platform/credentials.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/ftp_component.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/patch_component.h"
#include "platform/run_log.h"
#include "platform/update_pipe.h"
#include "update_service/service_client.h"

namespace kv {

// Fetches the stale packages (over FTP, or HTTP when a package address is
// set), as a delta from the installed release when the server has one that
// fits (see DeltaFetch), else whole; proves each the publisher's from its
// signed header, unpacks or patches it beside its target (never past the
// signed length), checks the made content against the header and puts it
// in the target's place, reporting every step on the progress window.
// Failures it reports itself end in message boxes; a package that cannot
// be proven or unpacked is one of them, so a broken package on the server
// never keeps the installed client from starting. Errors of the machine
// (disk full, permissions, paths) pass to the caller as run-time errors.
class UpdateInstaller {
 public:
  struct Parts {
    SharedState& state;
    ProgressView& progress;
    MessageBoxes& boxes;
    MessagePump& pump;
    ComponentHost& host;
    FileSystem& files;
    Crypto& crypto;
    Credentials& credentials;
    // Stops the running clients before the client program is replaced.
    MainModule& main;
    // Sessions, transfers, refusals and replacements, with their reasons.
    RunLog& log = NoLog();
    // When the machine has the update service, the proven download is
    // handed to it and it replaces the files; otherwise the installer does.
    UpdateServiceConnector* update_service = nullptr;
    // Applies deltas; without it every package is fetched whole.
    PatchComponent* patcher = nullptr;
  };

  // The slowest transfer worth waiting for: any dial-up line beats 128
  // bytes a second, and 45 seconds let a brief stall pass while a server
  // that trickles is given up on well within two minutes of the user's
  // Yes (the look at the front and the transfer each end within one
  // window).
  static constexpr RateFloorFigures kRateFloor{128, 45};

  UpdateInstaller(Parts parts, UpdateSettings settings)
      : parts_(std::move(parts)), settings_(std::move(settings)) {}

  void InstallUpdates();

  // Removes what an installation cut short (a crash, a kill) left behind:
  // an unpacked "<target>.new" file and the downloaded "<package>.download"
  // it came from. A download without an unpacked file is a transfer that
  // was cut short: it stays, to be continued. The kept copy of the
  // installed package stays. InstallUpdates calls it first; the start
  // sequence may call it before the update check.
  void CleanLeftovers();

  // The file a package is unpacked into before it replaces its target.
  static std::string UnpackedPath(const std::string& target) { return target + ".new"; }
  // The file a package is downloaded into; once the package is installed
  // it replaces the kept copy `local_file`.
  static std::string DownloadPath(const std::string& local_file) { return local_file + ".download"; }
  // The file a delta is downloaded into. Once applied it becomes the kept
  // copy: its signed header names the release it made.
  static std::string DeltaDownloadPath(const std::string& local_file) {
    return local_file + ".delta";
  }

 private:
  struct Package;
  std::vector<Package> Packages() const;
  // How a package's transfer ended.
  enum class Fetched {
    kWhole,    // the server's whole file arrived
    kFailed,   // it did not; what arrived within the bound stays
    kRefused,  // not the publisher's, not a newer release, or past its bound
    kStopped,  // cancelled or too slow; what arrived stays
  };
  // Returns false when the run's other packages are not to be attempted
  // (no FTP session, a cancel, a server too slow).
  bool FetchAndUnpack(const Package& package, int file_number, int total);
  // Brings the whole package from the server into `download`, continuing
  // a transfer that was cut short when that is safe, and never letting it
  // grow past TransferLimit.
  Fetched Download(PackageTransport& transport, const Package& package,
                   const std::string& download);
  // How an attempt to install a package through a delta ended.
  enum class DeltaTry {
    kInstalled,   // the target is the new release
    kFullNeeded,  // no usable delta: the full package is fetched instead
    kStopped,     // cancelled or too slow
    kEnded,       // the update service took nothing; said so, the run goes on
  };
  DeltaTry InstallThroughDelta(PackageTransport& transport, const Package& package,
                               const std::string& counter_text);
  // The texts shown once a package has arrived, and while it is made.
  void ShowUpdating(const Package& package);
  void ShowUnpacking(const Package& package);
  // Puts the proven `made` file in the target's place and `kept` in the
  // kept copy's; raises for errors of the machine, after deleting both.
  void PutInPlace(const Package& package, const std::string& made, const std::string& kept);
  // Records the server's answer as installed and says so.
  void Installed(const Package& package);
  // The road the settings choose: HTTP(S) from the package address when
  // one is set, otherwise FTP.
  std::unique_ptr<PackageTransport> Transport();
  // The package's name on that road.
  std::string RemoteOf(const Package& package) const;
  // The most bytes the package may take: the least of the server's FTP
  // size, the size the update check was told and what the signed length
  // allows behind the proven front; -1 when none is known.
  std::int64_t TransferLimit(const Package& package, std::int64_t server_size,
                             const std::optional<PackageFront>& server_front) const;
  // Where a cut-short download may continue; 0: from the start.
  std::int64_t ResumePoint(const std::string& download, std::int64_t server_size,
                           const std::string& server_first, const PackageFront& server_front);
  // Remembers that the file the update check saw on the server was
  // installed or refused, so it is not fetched again.
  void Record(const Package& package, OfferRecord::Outcome outcome);
  // Why a package was refused, for the log: the front's refusal, or the
  // proven front's against the installed release.
  std::string ReasonFor(const Package& package, PackageRefusal front_refusal,
                        const std::optional<PackageFront>& front);
  // Proves, unpacks and checks the downloaded package; false when it is
  // not the publisher's whole package for this target. Raises for errors
  // of the machine.
  bool UnpackProvenPackage(const Package& package, const std::string& unpacked);
  // Hands the whole download to the update service and reports its steps
  // and outcome as the installer's own. Raises the service's errors of the
  // machine.
  void InstallThroughService(const Package& package);
  // Hands the brought delta at `delta` (from `delta_remote`) to the update
  // service; the service refusing it means the full package. The delta is
  // deleted however it ends.
  DeltaTry HandDeltaToService(const Package& package, const std::string& delta,
                              const std::string& delta_remote, const std::string& counter_text);
  // Sends `file` to the update service as `kind`, showing its unpacking as
  // the installer's own; nothing when the service cannot be reached.
  std::optional<HandOverResult> HandToService(const Package& package, const std::string& file,
                                              PackageKind kind);
  // Logs why the service installed nothing and shows the usual box, for
  // the ends that are the same for a package and a delta; raises the
  // service's errors of the machine.
  void ServiceInstalledNothing(const Package& package,
                               const std::optional<HandOverResult>& result);
  // Whether the machine's update service installs the packages.
  bool UsesService();
  // The name the launcher's own files for the package are made from: its
  // kept copy, or, for the service, a name in the user's own folder.
  std::string UserSideOf(const Package& package);
  // Where the package is downloaded.
  std::string DownloadOf(const Package& package);
  // Deletes the unpacked file and the download.
  void DeleteBoth(const Package& package);
  // The header of the kept copy of the installed package, if it has one.
  std::optional<PackageHeader> InstalledHeader(const Package& package);
  void ShowMessage(const std::string& prompt);

  Parts parts_;
  UpdateSettings settings_;
  std::optional<bool> uses_service_;
};

}  // namespace kv

#endif  // KV_LAUNCHER_INSTALL_UPDATES_H_
