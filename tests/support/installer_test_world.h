#ifndef KV_TESTS_SUPPORT_INSTALLER_TEST_WORLD_H_
#define KV_TESTS_SUPPORT_INSTALLER_TEST_WORLD_H_

#include <string>

#include "fakes/fake_component_host.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_progress_window.h"
#include "fakes/fake_run_log.h"
#include "fakes/fake_zlib_component.h"
#include "launcher/ftp_notifications.h"
#include "launcher/install_updates.h"
#include "platform/openssl/openssl_crypto.h"
#include "support/publisher_keys.h"
#include "support/temp_drive_file_system.h"

namespace kv {

// What an installer runs over in the tests: a real temp folder standing in
// for the drive, the real crypto, and fakes for the components and the
// windows, with the FTP fake serving what `ftp.served` holds and reporting
// to the program's own notification handlers.
struct InstallerTestWorld {
  static inline const std::string kFolder = "c:\\program files\\korvandel";
  static inline const std::string kClient = kFolder + "\\kv32.exe";
  static inline const std::string kShell = kFolder + "\\_shell";

  InstallerTestWorld() { Wire(); }

  // Puts the folder, the state and the wiring back as a new world has
  // them; a table of cases calls it before each case.
  void Wire() {
    files.MakeFolder(kFolder);
    state.client_exe_path = kClient;
    state.need_main_update = true;
    host.ftp = &ftp;
    host.zlib = &zlib;
    ftp.files = &files;
    ftp.SetEvents(&handlers);
    settings.server_host = "upd.example";
    settings.ftp_user = "kvupdate";
    settings.publisher_key = PublisherKeys().public_pem;
  }

  UpdateInstaller::Parts Parts(UpdateServiceConnector* service = nullptr,
                               PatchComponent* patcher = nullptr) {
    return {state, progress, boxes, pump, host, files, crypto, credentials, main_module, log,
            service, patcher};
  }

  TempDriveFileSystem files;
  SharedState state;
  FakeProgressWindow progress;
  FakeMessageBoxes boxes;
  FakeMessagePump pump;
  FakeFtpComponent ftp;
  FakeZlibComponent zlib;
  FakeComponentHost host;
  OpensslCrypto crypto;
  FakeCredentials credentials;
  FtpNotifications handlers{progress, boxes, pump, state, host};
  UpdateSettings settings;
  // Only its client shutdown is used: main_module.calls lists the closes.
  FakeMainModule main_module;
  FakeRunLog log;
};

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_INSTALLER_TEST_WORLD_H_
