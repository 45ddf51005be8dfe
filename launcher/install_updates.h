#ifndef KV_LAUNCHER_INSTALL_UPDATES_H_
#define KV_LAUNCHER_INSTALL_UPDATES_H_

#include <string>
#include <vector>

#include "launcher/component_host.h"
#include "launcher/main_module.h"
#include "platform/ui/progress_view.h"
#include "launcher/shared_state.h"
#include "launcher/update_settings.h"
#include "platform/credentials.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/package_verifier.h"

namespace kv {

// Fetches the stale packages over FTP, unpacks each beside its target,
// verifies it as the publisher's and puts it in the target's place,
// reporting every step on the progress window. Failures it reports itself
// end in message boxes; run-time errors pass to the caller.
class UpdateInstaller {
 public:
  struct Parts {
    SharedState& state;
    ProgressView& progress;
    MessageBoxes& boxes;
    MessagePump& pump;
    ComponentHost& host;
    FileSystem& files;
    PackageVerifier& verifier;
    Credentials& credentials;
    // Stops the running clients before the client program is replaced.
    MainModule& main;
  };

  UpdateInstaller(Parts parts, UpdateSettings settings)
      : parts_(std::move(parts)), settings_(std::move(settings)) {}

  void InstallUpdates();

  // Removes what an installation cut short (a crash, a kill) left behind:
  // an unpacked "<target>.new" file, and then also that package's
  // downloaded file, which would otherwise pass as the installed version's
  // reference and hide the update from the next check. InstallUpdates
  // calls it first; the start sequence may call it before the update
  // check so that check sees the package as stale.
  void CleanLeftovers();

  // The file a package is unpacked into before it replaces its target.
  static std::string UnpackedPath(const std::string& target) { return target + ".new"; }

 private:
  struct Package;
  std::vector<Package> Packages() const;
  // Returns false when no FTP session could be opened.
  bool FetchAndUnpack(const Package& package, int file_number, int total);
  void DeleteBoth(const Package& package);
  void ShowMessage(const std::string& prompt);

  Parts parts_;
  UpdateSettings settings_;
};

}  // namespace kv

#endif  // KV_LAUNCHER_INSTALL_UPDATES_H_
