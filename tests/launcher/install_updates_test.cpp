/*
 * Exercises UpdateInstaller::InstallUpdates, which fetches the client and shell packages over FTP,
 * checks each signed front, unpacks the data beside its target and renames it into place, then
 * keeps the package as the copy the next check compares with. Four fixtures drive it: fakes on a
 * real temp folder; real libcurl, zlib and OpenSSL against a loopback FTP server; a helper process
 * killed at hook points; and an in-process update service behind a memory pipe. Each test arranges
 * shared state, served files and the fakes' scripted results, runs an install, then compares the
 * progress, FTP, message-box and run logs with the files left on disk.
 */
#include "launcher/install_updates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include <zlib.h>

#include "common/run_time_error.h"
#include "fakes/fake_component_host.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_progress_window.h"
#include "fakes/fake_zlib_component.h"
#include "launcher/ftp_notifications.h"
#include "launcher/offer_record.h"
#include "package/package_check.h"
#include "platform/curl_ftp/curl_ftp_component.h"
#include "fakes/fake_run_log.h"
#include "platform/netrc/netrc_credentials.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/zlib/zlib_file_component.h"
#include "platform/zstd/zstd_patch_component.h"
#include "support/ftp_test_server.h"
#include "support/publisher_keys.h"
#include "support/signed_delta.h"
#include "support/signed_front.h"
#include "support/temp_drive_file_system.h"
#include "tools/package_writer.h"
#include "update_service/service_session.h"
#include "support/memory_pipe.h"
#include "support/installer_test_world.h"

namespace kv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Strings = std::vector<std::string>;

const std::string kFolder = InstallerTestWorld::kFolder;
const std::string kClient = InstallerTestWorld::kClient;
const std::string kShell = InstallerTestWorld::kShell;
const std::string kClientPackage = kFolder + "\\kv32.upd";
const std::string kShellPackage = kFolder + "\\_shell.upd";
const std::string kClientDownload = kClientPackage + ".download";
const std::string kShellDownload = kShellPackage + ".download";
// Server paths of the two packages; they are also the keys of the fake FTP component's served map.
const std::string kClientRemote = "/207033/html/upd/kv32.upd";
const std::string kShellRemote = "/207033/html/upd/_shell.upd";

// ---------------------------------------------------------------------------
// The algorithm with fake components on a real temp folder.

class InstallUpdatesTest : public ::testing::Test, public InstallerTestWorld {
 protected:
  // Runs again at the top of many loop cases below: it rewrites the targets, kept copies and
  // served packages, while those tests clear the fakes' logs by hand before checking them.
  void SetUp() override {
    Wire();
    files.WriteText(kClient, "old client");
    files.WriteText(kShell, "old shell");
    // Only the shell's flag is set here; tests that drop the client set need_main_update to false
    // themselves.
    state.need_shell_update = true;
    // The kept copies of the installed packages: release 0.
    files.WriteText(kClientPackage, kOldClientPackage);
    files.WriteText(kShellPackage, kOldShellPackage);
    // The fake unpack writes the content each package's header promises.
    ftp.served[kClientRemote] = kClientFront + "client zlib data";
    ftp.served[kShellRemote] = kShellFront + "shell zlib data";
    // Writes exactly the content HeaderFor signed for each target, "new client" (10 bytes) or "new
    // shell" (9 bytes), so the digest and length checks after unpacking pass. Any output path
    // other than the client's .new gets the shell's content.
    zlib.on_decompress = [this](const std::string&, const std::string& out) {
      files.WriteText(out, out == kClient + ".new" ? "new client" : "new shell");
    };
  }

  // A fresh installer per call, built over the same parts, so a second Install in one test sees
  // only what the first left on disk and in the fakes.
  void Install() { UpdateInstaller(Parts(), settings).InstallUpdates(); }
  // Keeps the counter lines of the progress log without their 9-character "counter: " prefix;
  // rfind at position 0 is a prefix test. "counter: Updating file: 1 of 2" becomes "Updating file:
  // 1 of 2", and the bare "counter: " that clears the counter becomes an empty string.
  Strings Counters() const {
    Strings counters;
    for (const auto& entry : progress.log) {
      if (entry.rfind("counter: ", 0) == 0) counters.push_back(entry.substr(9));
    }
    return counters;
  }
  // The three calls that open every session in the fake's log: timeout, transfer type, connect.
  // The tests expect port 0 when the settings hold the standard 21, and "pw" is the password the
  // fake credentials give unless a test sets another.
  Strings SessionCalls(const std::string& password = "pw", int port = 0) const {
    return {"timeout 30", "type 2",
            "connect upd.example " + std::to_string(port) + " kvupdate " + password};
  }

  // The installed release's kept copies, at release 0; the release tests and
  // FrontThatMayNotBeInstalled overwrite the client's copy with other releases.
  const std::string kOldClientPackage =
      SignedFront(HeaderFor("kv32.exe", "old client", 0)) + "old client zlib data";
  const std::string kOldShellPackage =
      SignedFront(HeaderFor("_shell", "old shell", 0)) + "old shell zlib data";
  // Fronts of the served packages. What follows them is filler, since the fake unpack ignores its
  // input and the unpacked log records only the offset just past the front.
  const std::string kClientFront = SignedFront(HeaderFor("kv32.exe", "new client"));
  const std::string kShellFront = SignedFront(HeaderFor("_shell", "new shell"));
};

// One session per package, the client first. Each file shows its counter, the bar, the receiving
// line, a cleared counter, then updating, unpacking and done. "bar: 0" appears only once, between
// the two files, after the client was put in place. The doubled space after "strip:" is part of
// the receiving line.
TEST_F(InstallUpdatesTest, BothPackagesShowEveryStepInOrderAndReplaceTheirTargets) {
  Install();
  const std::string client_size = std::to_string(ftp.served[kClientRemote].size());
  const std::string shell_size = std::to_string(ftp.served[kShellRemote].size());
  EXPECT_EQ(progress.log, (Strings{
                              "counter: Updating file: 1 of 2",
                              "bar: 100",
                              "strip:  Receiving bytes " + client_size + " of " + client_size,
                              "counter: ",
                              "strip: Updating " + kClient,
                              "strip: Unpacking " + kClientPackage,
                              "strip: " + kClient + " has been updated.",
                              "bar: 0",
                              "counter: Updating file: 2 of 2",
                              "bar: 100",
                              "strip:  Receiving bytes " + shell_size + " of " + shell_size,
                              "counter: ",
                              "strip: Updating " + kShell,
                              "strip: Unpacking " + kShellPackage,
                              "strip: " + kShell + " has been updated.",
                          }));
  // Each package has its own connect, get and disconnect, so the shell's session repeats the
  // opening calls.
  Strings expected_ftp = SessionCalls();
  expected_ftp.insert(expected_ftp.end(),
                      {"get " + kClientDownload + " " + kClientRemote, "disconnect"});
  const Strings shell_calls = SessionCalls();
  expected_ftp.insert(expected_ftp.end(), shell_calls.begin(), shell_calls.end());
  expected_ftp.insert(expected_ftp.end(),
                      {"get " + kShellDownload + " " + kShellRemote, "disconnect"});
  EXPECT_EQ(ftp.log, expected_ftp);
  // Each stream is unpacked from just after the package's front and held
  // to the length its header signs.
  EXPECT_EQ(zlib.unpacked,
            (Strings{kClientDownload + " -> " + kClient + ".new level 6 from " +
                         std::to_string(kClientFront.size()) + " at most 10",
                     kShellDownload + " -> " + kShell + ".new level 6 from " +
                         std::to_string(kShellFront.size()) + " at most 9"}));
  // The client update first asks the main module to close running clients, with a single call
  // using a wildcard pattern; the shell update adds no call.
  EXPECT_EQ(main_module.calls, (Strings{"close KORVANDEL\u2122 *"}));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(files.ReadText(kClient), "new client");
  EXPECT_EQ(files.ReadText(kShell), "new shell");
  EXPECT_EQ(files.ReadText(kClientPackage), ftp.served[kClientRemote]) << "kept for the next check";
  EXPECT_EQ(files.ReadText(kShellPackage), ftp.served[kShellRemote]);
  EXPECT_FALSE(files.Exists(kClientDownload));
  EXPECT_FALSE(files.Exists(kShellDownload));
  EXPECT_FALSE(files.Exists(kClient + ".new"));
  EXPECT_EQ(progress.bar, 100) << "the shell's last position stays";
}

// With only the shell due the total is 1. Counters yields that text, then the empty string of the
// clear that follows the transfer. No close of running clients is requested.
TEST_F(InstallUpdatesTest, OnlyTheShellIsFileOneOfOneWithoutClosingClients) {
  state.need_main_update = false;
  Install();
  EXPECT_EQ(Counters(), (Strings{"Updating file: 1 of 1", ""}));
  EXPECT_TRUE(main_module.calls.empty());
  EXPECT_EQ(progress.bar, 100) << "no reset after the shell";
  EXPECT_EQ(files.ReadText(kShell), "new shell");
  EXPECT_EQ(files.ReadText(kClient), "old client");
}

// instances_closed false makes the close fail. The skip is written to the strip and shown in an
// information box before any counter, the next counter still counts 2 files, and only the shell is
// replaced.
TEST_F(InstallUpdatesTest, ClientsThatStayOpenSkipTheClientPackage) {
  main_module.instances_closed = false;
  Install();
  const std::string skip = "Unable to close current KORVANDEL session. Update Skipped.";
  ASSERT_GE(progress.log.size(), 3u);
  EXPECT_EQ(progress.log[0], "counter: ");
  EXPECT_EQ(progress.log[1], "strip: " + skip);
  EXPECT_EQ(progress.log[2], "counter: Updating file: 1 of 2");
  EXPECT_EQ(boxes.Prompts(), Strings{skip});
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(files.ReadText(kClient), "old client");
  EXPECT_EQ(files.ReadText(kShell), "new shell");
}

// A nonzero connect result is a failed session. The log stops after the opening calls with no
// disconnect, and the run ends there, so the shell is never fetched.
TEST_F(InstallUpdatesTest, FailedConnectEndsWithoutDisconnectAndStopsTheRunAfterTheClient) {
  ftp.connect_results = {1};
  Install();
  EXPECT_EQ(boxes.Prompts(), Strings{"Unable to establish FTP session."});
  EXPECT_EQ(ftp.log, SessionCalls()) << "no get file, no disconnect, no shell";
  EXPECT_EQ(files.ReadText(kShell), "old shell");
}

// Scripted results are used in call order: 0 lets the client's session in, 7 fails the shell's,
// after the client was already replaced.
TEST_F(InstallUpdatesTest, FailedConnectForTheShellEndsTheRun) {
  ftp.connect_results = {0, 7};
  Install();
  EXPECT_EQ(boxes.Prompts(), Strings{"Unable to establish FTP session."});
  EXPECT_EQ(ftp.log.back(), SessionCalls().back());
  EXPECT_EQ(files.ReadText(kClient), "new client");
}

// A failed get (result 5) is followed by a disconnect at index 4, after timeout, type, connect and
// get. No cleared counter follows the failed client; the shell then comes as file 2 of 2 and
// clears the counter after its transfer.
TEST_F(InstallUpdatesTest, FailedTransferDisconnectsAndGoesOnWithTheShellAsFileTwo) {
  ftp.get_results = {5};
  Install();
  EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."});
  EXPECT_EQ(ftp.log[4], "disconnect");
  EXPECT_EQ(Counters(), (Strings{"Updating file: 1 of 2", "Updating file: 2 of 2", ""}));
  EXPECT_EQ(files.ReadText(kClient), "old client");
  EXPECT_EQ(files.ReadText(kShell), "new shell");
}

// A front signed with the stranger key fails verification, for each package in turn, while the
// other package still installs. Both sessions end with a disconnect, only the other package is
// unpacked, and the bar is reset only when the client was the package put in place.
TEST_F(InstallUpdatesTest, FailedVerificationDeletesBothFilesAndKeepsTheTarget) {
  const struct {
    std::string remote, target, package, kept, other_target, other_new;
  } cases[] = {
      {kClientRemote, kClient, kClientPackage, kOldClientPackage, kShell, "new shell"},
      {kShellRemote, kShell, kShellPackage, kOldShellPackage, kClient, "new client"},
  };
  for (const auto& c : cases) {
    // SetUp restores targets, kept copies and served packages; the logs the assertions count are
    // cleared by hand.
    SetUp();
    boxes.shown.clear();
    ftp.log.clear();
    progress.log.clear();
    zlib.unpacked.clear();
    // The header promises the very content the fake unpack writes, so only the signature can fail.
    const std::string content = c.target == kClient ? "new client" : "new shell";
    ftp.served[c.remote] =
        SignedFront(HeaderFor(c.target == kClient ? "kv32.exe" : "_shell", content),
                    StrangerKeys().private_pem) +
        "zlib data";
    Install();
    EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."}) << c.target;
    EXPECT_EQ(files.ReadText(c.target), c.target == kClient ? "old client" : "old shell");
    EXPECT_FALSE(files.Exists(c.target + ".new"));
    EXPECT_FALSE(files.Exists(c.package + ".download"));
    EXPECT_EQ(files.ReadText(c.package), c.kept) << "the installed release's copy stays";
    EXPECT_EQ(files.ReadText(c.other_target), c.other_new);
    EXPECT_EQ(zlib.unpacked.size(), 1u) << "the unproven package is never unpacked";
    EXPECT_EQ(std::count(ftp.log.begin(), ftp.log.end(), "disconnect"), 2);
    // Only a client program that was put in place sets the bar back.
    EXPECT_EQ(std::count(progress.log.begin(), progress.log.end(), "bar: 0"),
              c.target == kClient ? 0 : 1);
  }
}

// Package faults found during or after unpacking: zlib errors with the numbers for a cut, corrupt
// or over-long stream, and output whose digest or length differs from the header's. Each is logged
// as a refusal with its reason and shown as the usual box. Each leaves the old target and kept
// copy and a closed session, and the run goes on without throwing.
TEST_F(InstallUpdatesTest, PackageThatDoesNotUnpackToItsHeaderIsRefusedAndTheRunGoesOn) {
  const struct {
    const char* name;
    std::function<void(const std::string& out)> unpack;
    std::string logged;  // the refusal's reason in the run log
  } cases[] = {
      {"cut data", [](const std::string&) { throw RunTimeError(kErrInputPastEnd, "cut"); },
       "the package data is damaged or cut short (error " + std::to_string(kErrInputPastEnd) +
           ": cut)"},
      {"corrupt data", [](const std::string&) { throw RunTimeError(kErrCorruptPackage, "bad"); },
       "the package data is damaged or cut short (error " + std::to_string(kErrCorruptPackage)},
      {"more than the signed length",
       [](const std::string&) { throw RunTimeError(kErrPackageTooLong, "long"); },
       "the package data is damaged or cut short (error " + std::to_string(kErrPackageTooLong)},
      {"other content of the same length",
       [this](const std::string& out) { files.WriteText(out, "NEW CLIENT"); },
       "content digest differs"},
      {"shorter content", [this](const std::string& out) { files.WriteText(out, "new"); },
       "content length differs"},
  };
  for (const auto& c : cases) {
    SetUp();
    boxes.shown.clear();
    ftp.log.clear();
    // Every unpack first writes "half", so a partial .new exists and must be removed; then only
    // the client's output meets the case. "NEW CLIENT" has the same 10 bytes as "new client" but
    // another digest; "new" is 3 bytes against the signed 10.
    zlib.on_decompress = [&](const std::string&, const std::string& out) {
      files.WriteText(out, "half");
      if (out == kClient + ".new") c.unpack(out);
      else files.WriteText(out, "new shell");
    };
    log.lines.clear();
    EXPECT_NO_THROW(Install()) << c.name;
    EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."}) << c.name;
    EXPECT_THAT(log.Text(), HasSubstr("package " + kClientRemote + " refused: " + c.logged))
        << log.Text();
    EXPECT_EQ(files.ReadText(kClient), "old client") << c.name;
    EXPECT_FALSE(files.Exists(kClient + ".new")) << c.name;
    EXPECT_FALSE(files.Exists(kClientDownload)) << c.name;
    EXPECT_EQ(files.ReadText(kClientPackage), kOldClientPackage) << c.name;
    EXPECT_EQ(ftp.log[4], "disconnect") << c.name;
    EXPECT_EQ(files.ReadText(kShell), "new shell") << c.name << ": the shell still comes";
  }
}

// Errors of the machine rather than the package (disk full, permission denied, path or file
// access, path not found) leave the installer as RunTimeError with the same number. The .new and
// the download are still deleted first, the session is not closed, so the get is the last FTP
// call, and no box is shown.
TEST_F(InstallUpdatesTest, ErrorsOfTheMachinePassUpAfterDeletingBothFiles) {
  for (const int number : {kErrDiskFull, kErrPermissionDenied, kErrPathFileAccess,
                           kErrPathNotFound}) {
    SetUp();
    ftp.log.clear();
    zlib.on_decompress = [&](const std::string&, const std::string& out) {
      files.WriteText(out, "half");
      throw RunTimeError(number, "machine");
    };
    // ADD_FAILURE records a missing throw but lets the file checks below still run for this
    // number.
    try {
      Install();
      ADD_FAILURE() << number << ": the error must reach the caller";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Number(), number);
    }
    EXPECT_EQ(files.ReadText(kClient), "old client");
    EXPECT_FALSE(files.Exists(kClient + ".new"));
    EXPECT_FALSE(files.Exists(kClientDownload));
    EXPECT_EQ(files.ReadText(kClientPackage), kOldClientPackage);
    EXPECT_EQ(ftp.log.back(), "get " + kClientDownload + " " + kClientRemote) << "no disconnect";
    EXPECT_TRUE(boxes.shown.empty());
  }
}

// A folder holding a file sits where the target should be, so putting the .new in place fails. The
// installer throws as for a machine error, deletes both working files, keeps the old kept copy and
// never reaches the shell.
TEST_F(InstallUpdatesTest, TargetThatCannotBeReplacedFailsLikeAnUnpack) {
  // A folder with content in the target's place cannot be renamed over.
  files.Delete(kClient);
  files.MakeFolder(kClient + "\\inside");
  EXPECT_THROW(Install(), RunTimeError);
  EXPECT_FALSE(files.Exists(kClient + ".new"));
  EXPECT_FALSE(files.Exists(kClientDownload));
  EXPECT_EQ(files.ReadText(kClientPackage), kOldClientPackage);
  EXPECT_EQ(files.ReadText(kShell), "old shell");
}

// The expected port is 0 for a setting of 21 and otherwise the setting cast to std::int16_t: 2121
// stays 2121, and 50021 wraps to 50021 - 65536 = -15515. Only the client is due, so the connect is
// at index 2. The run log names host, port and user.
TEST_F(InstallUpdatesTest, ConnectUsesTheSettingsPortAndTheLookedUpPassword) {
  const struct {
    std::uint16_t setting;
    int passed;
  } cases[] = {{21, 0}, {2121, 2121}, {50021, static_cast<std::int16_t>(50021)}};
  for (const auto& c : cases) {
    ftp.log.clear();
    state.need_shell_update = false;
    settings.ftp_port = c.setting;
    credentials.answer.password = "secret word";
    Install();
    EXPECT_EQ(ftp.log[2],
              "connect upd.example " + std::to_string(c.passed) + " kvupdate secret word");
    EXPECT_EQ(credentials.asked_host, "upd.example");
    EXPECT_EQ(credentials.asked_user, "kvupdate");
    EXPECT_THAT(log.Text(), HasSubstr("FTP session to upd.example port " +
                                      std::to_string(c.passed) + " as \"kvupdate\""));
    EXPECT_THAT(log.Text(), Not(HasSubstr("secret word"))) << "the password stays out";
  }
}

// A refused lookup ends the run before any connect. Its reason is the box's text and, with a
// prefix, the only run-log line; timeout and type were already set by then.
TEST_F(InstallUpdatesTest, RefusedPasswordStoreIsExplainedAndNoSessionIsTried) {
  credentials.answer = {PasswordLookup::Status::kRefused, "", "store is readable by others"};
  Install();
  EXPECT_EQ(boxes.Prompts(), Strings{"store is readable by others"});
  EXPECT_EQ(log.lines, Strings{"FTP password store refused: store is readable by others"});
  EXPECT_EQ(ftp.log, (Strings{"timeout 30", "type 2"}));
  EXPECT_EQ(files.ReadText(kShell), "old shell") << "no session: the shell is not attempted";
}

TEST_F(InstallUpdatesTest, CancelFromBeforeTheInstallationIsClearedButOneDuringItEndsTheRun) {
  // An Escape before the user's Yes is no answer to the installation.
  state.cancel_transfer = true;
  Strings seen;
  // Records the flag at each connect. A single "clear" shows that only the client's session was
  // opened, with the earlier cancel already cleared.
  ftp.on_connect = [&] { seen.push_back(state.cancel_transfer ? "set" : "clear"); };
  // Pressed while the client's package is unpacked, past its transfer: the
  // client is installed, and the shell is not fetched after all.
  zlib.on_decompress = [this](const std::string&, const std::string& out) {
    files.WriteText(out, out.ends_with("kv32.exe.new") ? "new client" : "new shell");
    state.cancel_transfer = true;
  };
  Install();
  EXPECT_EQ(seen, Strings{"clear"});
  EXPECT_EQ(files.ReadText(kClient), "new client");
  EXPECT_EQ(files.ReadText(kShell), "old shell");
  EXPECT_TRUE(boxes.shown.empty()) << "the user asked for it: " << boxes.Prompts().front();
}

// CleanLeftovers is called on its own with neither package due. The client's download lies beside
// a half-written .new and is removed with it. The shell's download, with no .new beside its
// target, is kept. Kept copies and the old target are untouched.
TEST_F(InstallUpdatesTest, LeftoversOfAnInterruptedRunAreCleanedAndTheKeptCopiesStay) {
  state.need_main_update = state.need_shell_update = false;
  files.WriteText(kClient + ".new", "half written");
  files.WriteText(kClientDownload, "package whose install was cut short");
  files.WriteText(kShellDownload, "download cut short");
  UpdateInstaller installer(Parts(), settings);
  installer.CleanLeftovers();
  EXPECT_FALSE(files.Exists(kClient + ".new"));
  EXPECT_FALSE(files.Exists(kClientDownload));
  // No unpacked shell: its download was cut short and is continued later.
  EXPECT_EQ(files.ReadText(kShellDownload), "download cut short");
  EXPECT_EQ(files.ReadText(kClientPackage), kOldClientPackage) << "it still describes kv32.exe";
  EXPECT_EQ(files.ReadText(kShellPackage), kOldShellPackage);
  EXPECT_EQ(files.ReadText(kClient), "old client");
}

// The kept copy's signed release decides. A newer release installs, an older one is refused, and
// the same release installs only with the same content; with no kept copy or an unreadable one any
// release installs. An accepted package replaces the kept copy. A refused one leaves copy and
// target as they were and deletes both working files.
TEST_F(InstallUpdatesTest, OnlyANewerReleaseOrTheInstalledOneAgainIsInstalled) {
  const PackageHeader installed = HeaderFor("kv32.exe", "old client", 100);
  const struct {
    const char* name;
    std::string kept;  // the kept copy of the installed package
    std::string content;  // what the offered package holds
    std::uint64_t release;
    bool installed;
    // Default member initializer: cases that install keep this expected log text, and the refused
    // ones give their reason instead.
    std::string logged = "replaced " + kClient;
  } cases[] = {
      {"newer release", SignedFront(installed), "new client", 101, true},
      {"older release", SignedFront(installed), "new client", 99, false,
       "refused: release 99 is older than the installed 100"},
      {"same release, other content", SignedFront(installed), "new client", 100, false,
       "refused: release 100 is installed already, with other content"},
      {"same release, same content", SignedFront(installed), "old client", 100, true},
      {"no kept copy: a first installation", "", "new client", 0, true},
      {"kept copy in no known format", "garbage", "new client", 0, true},
  };
  for (const auto& c : cases) {
    SetUp();
    boxes.shown.clear();
    state.need_shell_update = false;
    files.WriteText(kClient, "old client");
    // With c.kept empty the kept copy is deleted, as on a first installation.
    if (c.kept.empty()) {
      files.Delete(kClientPackage);
    } else {
      files.WriteText(kClientPackage, c.kept);
    }
    const std::string& content = c.content;
    // content refers to the current case's string, so the fake unpack writes exactly what the
    // served header promises.
    zlib.on_decompress = [&](const std::string&, const std::string& out) {
      files.WriteText(out, content);
    };
    ftp.served[kClientRemote] = SignedFront(HeaderFor("kv32.exe", content, c.release)) + "zlib";
    log.lines.clear();
    Install();
    EXPECT_THAT(log.Text(), HasSubstr(c.logged)) << c.name;
    if (c.installed) {
      EXPECT_TRUE(boxes.shown.empty()) << c.name;
      EXPECT_EQ(files.ReadText(kClient), content) << c.name;
      EXPECT_EQ(files.ReadText(kClientPackage), ftp.served[kClientRemote]) << c.name;
    } else {
      EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."}) << c.name;
      EXPECT_EQ(files.ReadText(kClient), "old client") << c.name;
      EXPECT_EQ(files.ReadText(kClientPackage), c.kept) << c.name << ": the copy is untouched";
      EXPECT_FALSE(files.Exists(kClientDownload)) << c.name;
      EXPECT_FALSE(files.Exists(kClient + ".new")) << c.name;
    }
  }
}

// A download holding a prefix of the server's package, from 30 bytes up to one byte short, is
// resumed at its length. There is one size look and one look at the first kMaxPackageFrontSize
// bytes, then a resume instead of any get, and the kept copy ends as the whole package. With a
// front of F bytes the middle case resumes at F + 8.
TEST_F(InstallUpdatesTest, DownloadCutShortIsContinuedWhereItStopped) {
  const std::string package = ftp.served[kClientRemote];
  const struct {
    const char* name;
    std::size_t kept;
  } cases[] = {
      {"inside the front", 30},
      {"right after the front", kClientFront.size()},
      {"in the middle", kClientFront.size() + 8},
      {"one byte short", package.size() - 1},
  };
  for (const auto& c : cases) {
    SetUp();
    boxes.shown.clear();
    ftp.log.clear();
    ftp.looks.clear();
    state.need_shell_update = false;
    files.WriteText(kClientDownload, package.substr(0, c.kept));
    Install();
    EXPECT_TRUE(boxes.shown.empty()) << c.name;
    EXPECT_EQ(ftp.log[3], "resume " + kClientDownload + " " + kClientRemote + " " +
                              std::to_string(c.kept))
        << c.name;
    EXPECT_EQ(std::count(ftp.log.begin(), ftp.log.end(), "get " + kClientDownload + " " +
                                                             kClientRemote),
              0)
        << c.name;
    EXPECT_EQ(ftp.looks, (Strings{"size " + kClientRemote, "start " + kClientRemote + " " +
                                                              std::to_string(kMaxPackageFrontSize)}))
        << c.name;
    EXPECT_EQ(files.ReadText(kClientPackage), package) << c.name;
    EXPECT_EQ(files.ReadText(kClient), "new client") << c.name;
  }
}

// Each case ends in a get from byte 0 at index 3, after the same two looks. The cases are: no
// local file; a file of the server's full length whose last byte is replaced by '?'; the first 100
// bytes of another release, whose front differs; bytes that are no package; and a server with no
// SIZE answer.
TEST_F(InstallUpdatesTest, DownloadStartsFromZeroWhenContinuingIsNotSafe) {
  const std::string package = ftp.served[kClientRemote];
  const std::string other_release =
      SignedFront(HeaderFor("kv32.exe", "new client", 2)) + "client zlib data";
  // The front is looked at before every transfer: it bounds the transfer.
  const struct {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"no local file", [] {}},
      {"a local file as long as the server's, even with its front",
       [&] { files.WriteText(kClientDownload, package.substr(0, package.size() - 1) + "?"); }},
      {"the kept part of another release",
       [&] { files.WriteText(kClientDownload, other_release.substr(0, 100)); }},
      {"a kept part that is not a package",
       [&] { files.WriteText(kClientDownload, "not a package"); }},
      {"a server that cannot tell the size",
       [&] {
         ftp.size_unknown = true;
         files.WriteText(kClientDownload, package.substr(0, 100));
       }},
  };
  for (const auto& c : cases) {
    SetUp();
    files.Delete(kClientDownload);
    boxes.shown.clear();
    ftp.log.clear();
    ftp.looks.clear();
    // The fake is not replaced between cases here, so its size flag is reset by hand before the
    // case arranges its own.
    ftp.size_unknown = false;
    state.need_shell_update = false;
    c.arrange();
    Install();
    EXPECT_EQ(ftp.log[3], "get " + kClientDownload + " " + kClientRemote) << c.name;
    EXPECT_EQ(ftp.looks.size(), 2u) << c.name;
    // Ties the two ends together: no box means the kept copy must equal the served package
    // exactly, and a box means it must not.
    EXPECT_EQ(files.ReadText(kClientPackage) == ftp.served[kClientRemote],
              boxes.shown.empty())
        << c.name << ": a package that arrives is the server's, whole";
  }
}

// A server that refuses to continue makes the installer follow the resume at index 3 with a whole
// get at index 4, without showing anything.
TEST_F(InstallUpdatesTest, ServerRefusingToContinueGetsTheWholePackageWithoutAMessage) {
  const std::string package = ftp.served[kClientRemote];
  files.WriteText(kClientDownload, package.substr(0, package.size() / 2));
  ftp.refuse_rest = true;
  state.need_shell_update = false;
  Install();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ftp.log[3], "resume " + kClientDownload + " " + kClientRemote + " " +
                            std::to_string(package.size() / 2));
  EXPECT_EQ(ftp.log[4], "get " + kClientDownload + " " + kClientRemote);
  EXPECT_EQ(files.ReadText(kClientPackage), package);
  EXPECT_EQ(files.ReadText(kClient), "new client");
}

// cut_short_by makes a transfer report success while 5 bytes are missing. Neither package is
// unpacked and each gives a box; the short client download is kept, and the kept copy stays. The
// second Install, with full transfers, resumes the client at the package size minus 5 and installs
// both.
TEST_F(InstallUpdatesTest, TransferReportedCompleteButShortIsNotUnpackedAndIsContinuedNextRun) {
  const std::string package = ftp.served[kClientRemote];
  ftp.cut_short_by = 5;
  Install();
  EXPECT_EQ(boxes.Prompts(),
            (Strings{"Unable to update software.", "Unable to update software."}));
  EXPECT_EQ(files.ReadText(kClientDownload), package.substr(0, package.size() - 5))
      << "kept to be continued";
  EXPECT_EQ(files.ReadText(kClientPackage), kOldClientPackage) << "still the installed one";
  EXPECT_EQ(files.ReadText(kClient), "old client");
  EXPECT_EQ(ftp.log[4], "disconnect");
  EXPECT_EQ(Counters(), (Strings{"Updating file: 1 of 2", "Updating file: 2 of 2"}))
      << "the shell, cut short too, is not unpacked either";
  EXPECT_TRUE(zlib.unpacked.empty());

  ftp.cut_short_by = 0;
  ftp.log.clear();
  boxes.shown.clear();
  Install();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ftp.log[3], "resume " + kClientDownload + " " + kClientRemote + " " +
                            std::to_string(package.size() - 5));
  EXPECT_EQ(files.ReadText(kClient), "new client");
  EXPECT_EQ(files.ReadText(kShell), "new shell");
}

// InstallUpdates cleans leftovers itself before installing. The client's .new and download and the
// shell package's draft offer record are deleted even though only the shell is due.
TEST_F(InstallUpdatesTest, InstallingFirstCleansWhatAnInterruptedRunLeft) {
  // The connection window's sign-on installs without the start's cleaning.
  state.need_main_update = false;
  files.WriteText(kClient + ".new", "half written");
  files.WriteText(kClientDownload, "package whose install was cut short");
  files.WriteText(OfferRecordDraftPath(kShellPackage), "kvoffer 1\n");
  Install();
  EXPECT_FALSE(files.Exists(kClient + ".new"));
  EXPECT_FALSE(files.Exists(kClientDownload));
  EXPECT_FALSE(files.Exists(OfferRecordDraftPath(kShellPackage))) << "a record cut short";
  EXPECT_EQ(files.ReadText(kClient), "old client");
  EXPECT_EQ(files.ReadText(kShell), "new shell");
}

// The kept copy's release 500 is signed for the shell, so it sets no floor for the client: release
// 5 of kv32.exe installs without a box.
TEST_F(InstallUpdatesTest, KeptCopySignedForAnotherTargetSaysNothingOfTheInstalledRelease) {
  state.need_shell_update = false;
  files.WriteText(kClientPackage, SignedFront(HeaderFor("_shell", "old shell", 500)) + "data");
  ftp.served[kClientRemote] = SignedFront(HeaderFor("kv32.exe", "new client", 5)) + "zlib";
  Install();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(files.ReadText(kClient), "new client");
}

// Each package's transfer gets the same floor of 128 bytes per second over a 45-second window, so
// two packages give two floors.
TEST_F(InstallUpdatesTest, EachPackageGetsTheRateFloor) {
  Install();
  ASSERT_EQ(ftp.floors.size(), 2u);
  for (const RateFloorFigures& floor : ftp.floors) {
    EXPECT_EQ(floor.bytes_per_second, 128);
    EXPECT_EQ(floor.window_seconds, 45);
  }
}

// A front that fails any check ends the package before its transfer: another key, another target,
// a release older than the kept release 3, or bytes that are not a front. The kept 20-byte part of
// the same file is deleted too, no get is logged, and the session ends with a disconnect.
TEST_F(InstallUpdatesTest, FrontThatMayNotBeInstalledIsRefusedWithoutTheTransfer) {
  const struct {
    const char* name;
    std::string front;
    std::string logged;  // the refusal's reason in the run log
  } cases[] = {
      {"signed by another key",
       SignedFront(HeaderFor("kv32.exe", "new client"), StrangerKeys().private_pem),
       "the signature is not the publisher's"},
      {"signed for the shell", SignedFront(HeaderFor("_shell", "new client")),
       "signed for another target"},
      {"an older release than the installed one",
       SignedFront(HeaderFor("kv32.exe", "new client", 0)),
       "release 0 is older than the installed 3"},
      {"not a package at all", "GIF89a", "the package's signed front is damaged or cut short"},
  };
  for (const auto& c : cases) {
    // Replacing the fake drops scripted result lists from the earlier case. SetUp then refills
    // what it serves, and leftover downloads are deleted by hand first.
    ftp = FakeFtpComponent();  // no script of an earlier case
    files.Delete(kClientDownload);
    files.Delete(kShellDownload);
    SetUp();
    boxes.shown.clear();
    ftp.log.clear();
    state.need_shell_update = false;
    files.WriteText(kClientPackage, SignedFront(HeaderFor("kv32.exe", "old client", 3)) + "z");
    ftp.served[kClientRemote] = c.front + "client zlib data";
    // A kept part of that very file is no start for anything either.
    files.WriteText(kClientDownload, ftp.served[kClientRemote].substr(0, 20));
    log.lines.clear();
    Install();
    EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."}) << c.name;
    EXPECT_THAT(log.Text(), HasSubstr("package " + kClientRemote + " refused: " + c.logged))
        << log.Text();
    EXPECT_EQ(std::count_if(ftp.log.begin(), ftp.log.end(),
                            [](const std::string& call) { return call.rfind("get ", 0) == 0; }),
              0)
        << c.name;
    EXPECT_EQ(ftp.log.back(), "disconnect") << c.name;
    EXPECT_FALSE(files.Exists(kClientDownload)) << c.name;
    EXPECT_EQ(files.ReadText(kClient), "old client") << c.name;
  }
}

// "client zlib data" is 16 bytes, so whole is the served length. signed_bound is the front plus
// LongestZlibStream(10), 10 being the signed content length. The limit is the least of the FTP
// size, the HEAD size and the signed bound, where each is known. 5000 loses to whole, and whole -
// 1 wins over it. A HEAD one above the signed bound loses to it. Without a front only the HEAD's
// 700 counts, and with nothing known the limit is -1.
TEST_F(InstallUpdatesTest, TransferIsHeldToTheLeastOfWhatIsKnownOfThePackage) {
  const std::int64_t whole = static_cast<std::int64_t>(kClientFront.size() + 16);
  const std::int64_t signed_bound =
      static_cast<std::int64_t>(kClientFront.size()) + LongestZlibStream(10);
  const struct {
    const char* name;
    bool ftp_size;
    std::optional<std::int64_t> head_size;
    bool front_readable;
    std::int64_t limit;
  } cases[] = {
      {"the FTP size below the others", true, 5000, true, whole},
      {"the HEAD size below the FTP size", true, whole - 1, true, whole - 1},
      {"only the signed length", false, std::nullopt, true, signed_bound},
      {"a HEAD size above the signed length", false, signed_bound + 1, true, signed_bound},
      {"no front: the sizes alone", false, 700, false, 700},
      {"nothing known", false, std::nullopt, false, -1},
  };
  for (const auto& c : cases) {
    ftp = FakeFtpComponent();  // no script of an earlier case
    files.Delete(kClientDownload);
    files.Delete(kShellDownload);
    SetUp();
    ftp.limits.clear();
    state.offers.clear();
    state.need_shell_update = false;
    ftp.size_unknown = !c.ftp_size;
    // An offer recorded by the check supplies the HEAD size.
    if (c.head_size) state.offers[kClientPackage] = {*c.head_size, "date"};
    // Result 78 fails the look at the front, so no signed length is known.
    if (!c.front_readable) ftp.start_results = {78};
    Install();
    EXPECT_EQ(ftp.limits, std::vector<std::int64_t>{c.limit}) << c.name;
  }
}

// With no SIZE answer and 1 MiB past the front, only the signed bound limits the transfer. Whether
// the component stops at the limit or lets data past, the installer logs the transfer as too long,
// deletes the download and refuses the package. The shell's stream is the same, so both downloads
// go and both sessions close.
TEST_F(InstallUpdatesTest, StreamPastItsBoundIsDeletedAndRefusedAndTheRunGoesOn) {
  const struct {
    const char* name;
    bool component_holds_the_limit;
  } cases[] = {
      {"the component stops at the limit", true},
      {"a component that lets it pass", false},
  };
  for (const auto& c : cases) {
    ftp = FakeFtpComponent();  // no script of an earlier case
    files.Delete(kClientDownload);
    files.Delete(kShellDownload);
    SetUp();
    boxes.shown.clear();
    ftp.log.clear();
    // No SIZE answer and endless data behind a front the publisher signed.
    ftp.size_unknown = true;
    ftp.extra_bytes = 1 << 20;
    ftp.ignores_limit = !c.component_holds_the_limit;
    state.offers.clear();
    log.lines.clear();
    Install();
    EXPECT_EQ(boxes.Prompts(),
              (Strings{"Unable to update software.", "Unable to update software."}))
        << c.name << ": the shell's stream is endless too";
    EXPECT_THAT(log.Text(), HasSubstr("transfer " + kClientRemote + ": ")) << log.Text();
    EXPECT_THAT(log.Text(), HasSubstr("too long for its bound of ")) << log.Text();
    EXPECT_FALSE(files.Exists(kClientDownload)) << c.name;
    EXPECT_FALSE(files.Exists(kShellDownload)) << c.name;
    EXPECT_EQ(files.ReadText(kClient), "old client") << c.name;
    EXPECT_EQ(files.ReadText(kClientPackage), kOldClientPackage) << c.name;
    EXPECT_EQ(std::count(ftp.log.begin(), ftp.log.end(), "disconnect"), 2) << c.name;
  }
}

// A transfer ended by a cancel or by falling below the rate floor after 50 bytes keeps those bytes
// for a later resume. It closes its session once and ends the run before the shell. Only the
// cancel writes "Update cancelled." to the strip; the slow case shows the FtpNotifications prompt
// for a timed-out error before the usual box.
TEST_F(InstallUpdatesTest, CancelOrASlowServerKeepsWhatArrivedAndSkipsTheRestOfTheRun) {
  const std::string timed_out = FtpNotifications::ErrorPrompt(10060, "Timed out");
  const struct {
    const char* name;
    std::function<void()> arrange;
    Strings prompts;
    std::string outcome;  // the transfer's end in the run log
  } cases[] = {
      {"Escape while the server sends nothing",
       [&] {
         // Three idle ticks let the pump run while nothing arrives. The pump raises the cancel
         // once the FTP log has a fourth entry, the transfer call after timeout, type and connect.
         ftp.idle_ticks = 3;
         pump.on_pump = [&] {
           if (ftp.log.size() > 3) state.cancel_transfer = true;
         };
       },
       {"Unable to update software."},
       "cancelled"},
      {"a trickle below the floor",
       [&] { ftp.get_results = {kFtpTooSlow}; },
       {timed_out, "Unable to update software."},
       "too slow"},
  };
  for (const auto& c : cases) {
    ftp = FakeFtpComponent();  // no script of an earlier case
    files.Delete(kClientDownload);
    files.Delete(kShellDownload);
    SetUp();
    boxes.shown.clear();
    ftp.log.clear();
    progress.log.clear();
    pump.on_pump = nullptr;
    ftp.partial_bytes = 50;
    c.arrange();
    log.lines.clear();
    Install();
    EXPECT_EQ(boxes.Prompts(), c.prompts) << c.name;
    EXPECT_THAT(log.Text(), HasSubstr("transfer " + kClientRemote + ": 50 bytes from 0 in "))
        << log.Text();
    EXPECT_THAT(log.Text(), HasSubstr("bytes/s): " + c.outcome)) << log.Text();
    EXPECT_EQ(files.ReadText(kClientDownload), ftp.served[kClientRemote].substr(0, 50))
        << c.name << ": kept to be continued";
    EXPECT_EQ(std::count(ftp.log.begin(), ftp.log.end(), "disconnect"), 1) << c.name;
    EXPECT_EQ(Counters(), Strings{"Updating file: 1 of 2"}) << c.name << ": no shell";
    EXPECT_EQ(files.ReadText(kShell), "old shell") << c.name;
    EXPECT_EQ(files.ReadText(kClient), "old client") << c.name;
    EXPECT_EQ(std::count(progress.log.begin(), progress.log.end(), "strip: Update cancelled."),
              c.prompts.size() == 1 ? 1 : 0)
        << c.name;
  }
}

// A look at the front that is too slow or cancelled ends the run at once. The session is closed
// with nothing fetched, and the shell never starts.
TEST_F(InstallUpdatesTest, SlowOrCancelledLookAtTheFrontSkipsTheRestOfTheRun) {
  for (const std::int32_t result : {kFtpTooSlow, kFtpCancelled}) {
    ftp = FakeFtpComponent();  // no script of an earlier case
    files.Delete(kClientDownload);
    files.Delete(kShellDownload);
    SetUp();
    boxes.shown.clear();
    ftp.log.clear();
    ftp.start_results = {result};
    Install();
    EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."}) << result;
    EXPECT_EQ(ftp.log, (Strings{"timeout 30", "type 2", "connect upd.example 0 kvupdate pw",
                                "disconnect"}))
        << result << ": no transfer, no shell";
  }
}

// A local write failure during the transfer deletes the 40 bytes that arrived and writes no offer
// record. Unlike a cancel, the box is shown and the run goes on to the shell.
TEST_F(InstallUpdatesTest, DiskFullWhileDownloadingLeavesNothingBehind) {
  ftp.get_results = {kFtpLocalWriteFailed};
  ftp.partial_bytes = 40;
  state.offers[kClientPackage] = {77, "date"};
  Install();
  EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."});
  EXPECT_FALSE(files.Exists(kClientDownload));
  EXPECT_FALSE(ReadOfferRecord(files, kClientPackage)) << "tried again next time";
  EXPECT_EQ(files.ReadText(kClient), "old client");
  EXPECT_EQ(files.ReadText(kShell), "new shell") << "the run goes on";
}

// An offer record is written only when the package was installed or refused, and it holds that
// outcome and the check's offer. Transfer failures, short or cancelled transfers, a missing
// session, a run with no offer from the check and a machine error leave none. No case leaves a
// draft record behind.
TEST_F(InstallUpdatesTest, ServersAnswerIsRecordedOnceItsFileIsInstalledOrRefused) {
  const ServerOffer offer{4321, "Fri, 31 Dec 9999 23:59:59 GMT"};
  using Outcome = OfferRecord::Outcome;
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::optional<Outcome> recorded;
  } cases[] = {
      {"installed", [] {}, Outcome::kInstalled},
      {"foreign front",
       [&] {
         ftp.served[kClientRemote] =
             SignedFront(HeaderFor("kv32.exe", "new client"), StrangerKeys().private_pem) + "z";
       },
       Outcome::kRefused},
      {"past its bound", [&] { ftp.extra_bytes = 1 << 16; }, Outcome::kRefused},
      {"broken data",
       [&] {
         zlib.on_decompress = [](const std::string&, const std::string&) {
           throw RunTimeError(kErrCorruptPackage, "bad");
         };
       },
       Outcome::kRefused},
      {"transfer failed", [&] { ftp.get_results = {5}; }, std::nullopt},
      {"transfer cut short", [&] { ftp.cut_short_by = 3; }, std::nullopt},
      {"cancelled", [&] { ftp.get_results = {kFtpCancelled}; }, std::nullopt},
      {"no session", [&] { ftp.connect_results = {1}; }, std::nullopt},
      {"no check told the answer", [&] { state.offers.clear(); }, std::nullopt},
      {"a machine error while unpacking",
       [&] {
         zlib.on_decompress = [](const std::string&, const std::string&) {
           throw RunTimeError(kErrDiskFull, "full");
         };
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    ftp = FakeFtpComponent();  // no script of an earlier case
    files.Delete(kClientDownload);
    files.Delete(kShellDownload);
    SetUp();
    state.need_shell_update = false;
    files.Delete(OfferRecordPath(kClientPackage));
    state.offers = {{kClientPackage, offer}};
    c.arrange();
    // The machine-error case throws out of Install; it is caught so the record can still be
    // checked.
    try {
      Install();
    } catch (const RunTimeError&) {
    }
    const std::optional<OfferRecord> record = ReadOfferRecord(files, kClientPackage);
    if (c.recorded) {
      EXPECT_EQ(record, (OfferRecord{*c.recorded, offer})) << c.name;
    } else {
      EXPECT_FALSE(record) << c.name;
    }
    EXPECT_FALSE(files.Exists(OfferRecordDraftPath(kClientPackage))) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The whole installation with real parts: a loopback FTP server, libcurl, zlib,
// OpenSSL and signed packages.

std::string RandomBytes(std::size_t size, unsigned seed) {
  // The same seed always gives the same bytes. The first draw picks the kind of byte: about one in
  // seven is a second, random draw and the rest are 'k', so the content packs well, but not
  // trivially.
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() % 7 == 0 ? random() & 0xff : 'k');
  return out;
}

// The real zlib component, noting how many bytes each unpack left in its
// output, whether it ended normally or not: the peak a package could make
// the launcher write.
class MeasuredZlib : public ZlibComponent {
 public:
  // real_ works on the same file system the output lengths are read from.
  explicit MeasuredZlib(FileSystem& files) : files_(files), real_(files) {}
  void SetInputFile(const std::string& path) override { real_.SetInputFile(path); }
  void SetOutputFile(const std::string& path) override {
    output_ = path;
    real_.SetOutputFile(path);
  }
  void SetCompressionLevel(std::int32_t level) override { real_.SetCompressionLevel(level); }
  void SetInputOffset(std::int64_t offset) override { real_.SetInputOffset(offset); }
  void SetOutputLimit(std::int64_t limit) override { real_.SetOutputLimit(limit); }
  // The output's length is noted before an error is rethrown, so a refused unpack still shows how
  // far it wrote; -1 means there was no output file.
  void Decompress() override {
    try {
      real_.Decompress();
    } catch (...) {
      written.push_back(files_.FileLength(output_).value_or(-1));
      throw;
    }
    written.push_back(files_.FileLength(output_).value_or(-1));
  }
  std::vector<std::int64_t> written;

 private:
  FileSystem& files_;
  ZlibFileComponent real_;
  std::string output_;
};

std::string Deflated(const std::string& content) {
  // compressBound gives an upper bound for the packed size. compress2 updates size to what it
  // actually wrote, and out is cut to that.
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()), 6);
  out.resize(size);
  return out;
}

class InstallUpdatesRealPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_root = files.Root() / "server";
    std::filesystem::create_directories(server_root / "207033/html/upd");
    files.MakeFolder(kFolder);
    files.WriteText(kClient, "client version 1");
    ::chmod(files.HostPath(kClient).c_str(), 0755);
    files.WriteText(kShell, "shell version 1");
    Publish("kv32.exe", new_client, "kv32.upd", PublisherKeys().private_pem);
    Publish("_shell", new_shell, "_shell.upd", PublisherKeys().private_pem);
    netrc = (files.Root() / "netrc").string();
    std::ofstream(netrc) << "machine 127.0.0.1 login kvupdate password letmein\n";
    ::chmod(netrc.c_str(), 0600);
    state.client_exe_path = kClient;
    state.need_main_update = state.need_shell_update = true;
    host.ftp = &ftp;
    host.zlib = &zlib;
    ftp.SetEvents(&handlers);
    settings.server_host = "127.0.0.1";
    settings.ftp_user = "kvupdate";
    settings.publisher_key = PublisherKeys().public_pem;
  }

  // Packs `content` for `target_name` into the server's `package`.
  void Publish(const std::string& target_name, const std::string& content,
               const std::string& package, const std::string& private_pem) {
    const std::string source = (files.Root() / ("source-" + package)).string();
    std::ofstream(source, std::ios::binary) << content;
    // ++release gives each publication a higher release than the last, 1001 for the first in
    // SetUp, so a later Publish is always the newer release.
    PackFile(source, target_name, private_pem, ServerFile(package), ++release, /*replace=*/true);
  }
  std::string ServerFile(const std::string& package) const {
    return (server_root / "207033/html/upd" / package).string();
  }
  std::string ReadServerFile(const std::string& package) const {
    std::ifstream in(ServerFile(package), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteServerFile(const std::string& package, const std::string& content) const {
    std::ofstream(ServerFile(package), std::ios::binary | std::ios::trunc) << content;
  }

  // Each call starts its own loopback server with the current cut, resume and log options. It
  // builds the installer with real netrc credentials and OpenSSL crypto, and the server object
  // ends with the call.
  void Install(const std::string& server_password = "letmein") {
    FtpTestServer::Options options(server_root.string());
    options.password = server_password;
    options.cut_after = cut_after;
    options.refuse_rest = refuse_rest;
    options.log = server_log;
    FtpTestServer server(options);
    // The server's port goes into the settings before the installer is built over them.
    settings.ftp_port = static_cast<std::uint16_t>(server.Port());
    NetrcCredentials credentials(netrc);
    OpensslCrypto crypto;
    FakeMainModule main_module;
    UpdateInstaller installer(
        {state, progress, boxes, pump, host, files, crypto, credentials, main_module}, settings);
    installer.InstallUpdates();
  }

  const std::string new_client = RandomBytes(600000, 1);
  const std::string new_shell = RandomBytes(90000, 2);
  // Members are built in declaration order: files before the components that take it, and
  // progress, boxes, pump, state and host before handlers, which takes references to them.
  TempDriveFileSystem files;
  std::filesystem::path server_root;
  std::string netrc;
  SharedState state;
  FakeProgressWindow progress;
  FakeMessageBoxes boxes;
  FakeMessagePump pump;
  CurlFtpComponent ftp{files};
  MeasuredZlib zlib{files};
  FakeComponentHost host;
  FtpNotifications handlers{progress, boxes, pump, state, host};
  UpdateSettings settings;
  std::uint64_t release = 1000;
  // How the next Install's server behaves.
  long long cut_after = -1;
  bool refuse_rest = false;
  std::string server_log;
};

// Both packages come over real FTP and unpack with real zlib. The client's receiving line, with
// the received count equal to the size, lies between its counter and the bar's reset.
TEST_F(InstallUpdatesRealPartsTest, BothStalePackagesArriveAndAreInstalled) {
  Install();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
  EXPECT_EQ(files.ReadText(kClient), new_client);
  EXPECT_EQ(files.ReadText(kShell), new_shell);
  EXPECT_EQ(files.ReadText(kClientPackage), ReadServerFile("kv32.upd"));
  EXPECT_EQ(files.ReadText(kShellPackage), ReadServerFile("_shell.upd"));
  struct stat client {};
  ::stat(files.HostPath(kClient).c_str(), &client);
  EXPECT_EQ(client.st_mode & 0777, 0755u) << "the client program stays executable";
  const auto counter_1 =
      std::find(progress.log.begin(), progress.log.end(), "counter: Updating file: 1 of 2");
  const auto reset = std::find(progress.log.begin(), progress.log.end(), "bar: 0");
  const auto counter_2 =
      std::find(progress.log.begin(), progress.log.end(), "counter: Updating file: 2 of 2");
  EXPECT_TRUE(counter_1 < reset && reset < counter_2);
  const std::string size = std::to_string(ReadServerFile("kv32.upd").size());
  EXPECT_NE(std::find(counter_1, reset, "strip:  Receiving bytes " + size + " of " + size), reset);
  EXPECT_EQ(progress.strip, kShell + " has been updated.");
  EXPECT_EQ(progress.bar, 100);
}

// Release 1001 is installed, then 1002. When the server again serves 1001, validly signed, the
// kept copy's higher release makes it refused, and the 1002 target and its kept copy stay.
TEST_F(InstallUpdatesRealPartsTest, ReplayedFirstReleaseIsRefusedAfterTheSecondWasInstalled) {
  state.need_shell_update = false;
  const std::string first = ReadServerFile("kv32.upd");
  Install();
  ASSERT_EQ(files.ReadText(kClient), new_client);
  const std::string second_client = RandomBytes(500000, 9);
  Publish("kv32.exe", second_client, "kv32.upd", PublisherKeys().private_pem);
  const std::string second = ReadServerFile("kv32.upd");
  Install();
  ASSERT_EQ(files.ReadText(kClient), second_client);
  ASSERT_TRUE(boxes.shown.empty());

  // The server hands out the first release again: validly signed, another
  // size, a newer date.
  WriteServerFile("kv32.upd", first);
  Install();
  EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."});
  EXPECT_EQ(files.ReadText(kClient), second_client);
  EXPECT_EQ(files.ReadText(kClientPackage), second) << "the installed release's copy stays";
  EXPECT_FALSE(files.Exists(kClientDownload));
  EXPECT_FALSE(files.Exists(kClient + ".new"));
}

// The client package is never fetched, so its kept copy never appears.
TEST_F(InstallUpdatesRealPartsTest, OnlyTheShellIsFetched) {
  state.need_main_update = false;
  Install();
  EXPECT_EQ(files.ReadText(kShell), new_shell);
  EXPECT_EQ(files.ReadText(kClient), "client version 1");
  EXPECT_FALSE(files.Exists(kClientPackage));
}

// The server rejects the netrc password: there is one session box, and the run ends before the
// shell.
TEST_F(InstallUpdatesRealPartsTest, WrongPasswordShowsOneSessionMessageAndSkipsTheShell) {
  Install("another password");
  EXPECT_EQ(boxes.Prompts(), Strings{"Unable to establish FTP session."});
  EXPECT_EQ(files.ReadText(kShell), "shell version 1");
  EXPECT_FALSE(files.Exists(kShellPackage));
}

// A missing remote file fails only that package; the shell is still installed.
TEST_F(InstallUpdatesRealPartsTest, PackageMissingOnTheServerLeavesItsTargetAndGoesOn) {
  std::filesystem::remove(ServerFile("kv32.upd"));
  Install();
  EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."});
  EXPECT_EQ(files.ReadText(kClient), "client version 1");
  EXPECT_EQ(files.ReadText(kShell), new_shell);
}

// Each case spoils the served client package or the key. Every case must end in the usual box with
// no throw, and with no new target, kept copy, .new or download. most_written is -1 where the
// front must fail before any unpack. Otherwise it bounds what the single unpack wrote to the
// signed length of new_client, even for 64 MiB of zeros.
TEST_F(InstallUpdatesRealPartsTest, BrokenOrForeignPackagesAreRefusedWithoutWritingMoreThanSigned) {
  const std::string good = ReadServerFile("kv32.upd");
  // The front is the package up to data_offset, as read from its first kMaxPackageFrontSize bytes.
  const std::string good_front =
      good.substr(0, ReadPackageFront(good.substr(0, kMaxPackageFrontSize))->data_offset);
  // 64 MiB of zeros pack into about 64 kB.
  const std::string bomb = Deflated(std::string(64 << 20, '\0'));
  // The stream as the first format had it: zlib data, then a signature
  // block over the content's digest.
  const std::string old_format = [&] {
    const std::string hex = LowerHex(HeaderFor("kv32.exe", new_client).sha256);
    const std::string signature = SignMessage(
        PublisherKeys().private_pem, "kvpackage 1\ntarget kv32.exe\nsha256 " + hex + "\n");
    // The signature's length follows it in two bytes, high byte first, then the trailing tag.
    std::string package = Deflated(new_client) + signature;
    package += static_cast<char>(signature.size() >> 8);
    package += static_cast<char>(signature.size() & 0xff);
    return package + "KVPKSIG1";
  }();
  const struct {
    const char* name;
    std::function<void()> spoil;
    std::int64_t most_written;  // -1: never unpacked
  } cases[] = {
      {"signed by someone else",
       [&] { Publish("kv32.exe", new_client, "kv32.upd", StrangerKeys().private_pem); }, -1},
      {"signed for the shell",
       [&] { Publish("_shell", new_client, "kv32.upd", PublisherKeys().private_pem); }, -1},
      {"front cut short", [&] { WriteServerFile("kv32.upd", good.substr(0, 40)); }, -1},
      {"the first format, validly signed", [&] { WriteServerFile("kv32.upd", old_format); }, -1},
      {"no publisher key configured", [&] { settings.publisher_key.clear(); }, -1},
      {"a bomb behind a forged header",
       [&] {
         std::string forged = good_front;
         // One bit flipped three bytes before the front's end spoils the signed front, so the
         // stream behind it is never unpacked.
         forged[forged.size() - 3] = static_cast<char>(forged[forged.size() - 3] ^ 1);
         WriteServerFile("kv32.upd", forged + bomb);
       },
       -1},
      {"a bomb behind the publisher's header",
       [&] { WriteServerFile("kv32.upd", good_front + bomb); },
       static_cast<std::int64_t>(new_client.size())},
      {"truncated zlib data",
       [&] { WriteServerFile("kv32.upd", good.substr(0, good.size() / 2)); },
       static_cast<std::int64_t>(new_client.size())},
      {"corrupt zlib data",
       [&] {
         std::string bad = good;
         // 100 bytes from offset 300 onward are XORed with 0x5a.
         for (std::size_t i = 300; i < 400; ++i) bad[i] = static_cast<char>(bad[i] ^ 0x5a);
         WriteServerFile("kv32.upd", bad);
       },
       static_cast<std::int64_t>(new_client.size())},
      {"another stream behind the publisher's header",
       [&] { WriteServerFile("kv32.upd", good_front + Deflated(new_client + "!")); },
       static_cast<std::int64_t>(new_client.size())},
  };
  for (const auto& c : cases) {
    // Each case starts from the good package and the publisher's key; no kept copy is left between
    // cases, since every case fails.
    WriteServerFile("kv32.upd", good);
    settings.publisher_key = PublisherKeys().public_pem;
    boxes.shown.clear();
    zlib.written.clear();
    state.need_shell_update = false;
    c.spoil();
    EXPECT_NO_THROW(Install()) << c.name;
    EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."}) << c.name;
    if (c.most_written < 0) {
      EXPECT_TRUE(zlib.written.empty()) << c.name << ": unpacked before it was proven";
    } else {
      ASSERT_EQ(zlib.written.size(), 1u) << c.name;
      EXPECT_LE(zlib.written[0], c.most_written) << c.name;
    }
    EXPECT_EQ(files.ReadText(kClient), "client version 1") << c.name;
    EXPECT_FALSE(files.Exists(kClient + ".new")) << c.name;
    EXPECT_FALSE(files.Exists(kClientPackage)) << c.name << ": the next check finds it stale";
    EXPECT_FALSE(files.Exists(kClientDownload)) << c.name;
  }
}

// The RETRs of a server log, each with its offset and the bytes sent.
struct ServedRetr {
  long long offset;
  // Stays -1 when no SENT followed the RETR.
  long long sent;
};
// Reads the log word by word: "RETR <path> <offset>" opens an entry, and the number after a later
// "SENT" fills that entry's sent. The words RETR p 0 SENT 900 RETR p 450 SENT 450 give {0, 900}
// and {450, 450}.
std::vector<ServedRetr> ServedRetrs(const std::string& log) {
  std::ifstream in(log);
  std::vector<ServedRetr> retrs;
  std::string word, path;
  long long number = 0;
  while (in >> word) {
    if (word == "RETR" && in >> path >> number) retrs.push_back({number, -1});
    if (word == "SENT" && in >> number && !retrs.empty()) retrs.back().sent = number;
  }
  return retrs;
}

// The first " Receiving bytes <received> of <size>" of a progress log.
std::pair<long long, long long> FirstReceiving(const Strings& log) {
  // A space in an sscanf format matches any run of whitespace, so the doubled space matches one or
  // more. {-1, -1} means there was no receiving line.
  for (const auto& entry : log) {
    long long received = 0, size = 0;
    if (std::sscanf(entry.c_str(), "strip:  Receiving bytes %lld of %lld", &received, &size) ==
        2) {
      return {received, size};
    }
  }
  return {-1, -1};
}

// For each cut, the first run ends early and keeps exactly the cut prefix. The second run, logged
// by the server, fetches the front from offset 0 and then only the rest from the cut. The first
// receiving figure already exceeds the cut, and its size is the whole package.
TEST_F(InstallUpdatesRealPartsTest, TransferCutAtAnyPointIsContinuedByTheNextRun) {
  state.need_shell_update = false;
  const std::string package = ReadServerFile("kv32.upd");
  const std::size_t front = ReadPackageFront(package.substr(0, kMaxPackageFrontSize))->data_offset;
  const struct {
    const char* name;
    std::size_t cut;
  } cases[] = {
      {"inside the header", 40},
      {"right after the front", front},
      {"in the middle", package.size() / 2},
      {"one byte short", package.size() - 1},
  };
  for (const auto& c : cases) {
    files.Delete(kClientDownload);
    boxes.shown.clear();
    // The data connection ends early with a completion reply.
    cut_after = static_cast<long long>(c.cut);
    Install();
    EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."}) << c.name;
    EXPECT_EQ(files.ReadText(kClientDownload), package.substr(0, c.cut)) << c.name;
    EXPECT_EQ(files.ReadText(kClient), "client version 1") << c.name;

    cut_after = -1;
    const std::string log = (files.Root() / ("log-" + std::to_string(c.cut))).string();
    server_log = log;
    boxes.shown.clear();
    progress.log.clear();
    Install();
    server_log.clear();
    EXPECT_TRUE(boxes.shown.empty()) << c.name << ": " << boxes.Prompts().front();
    EXPECT_TRUE(files.ReadText(kClientPackage) == package) << c.name;
    EXPECT_TRUE(files.ReadText(kClient) == new_client) << c.name;
    const std::vector<ServedRetr> retrs = ServedRetrs(log);
    ASSERT_EQ(retrs.size(), 2u) << c.name << ": a look at the front, then the rest";
    EXPECT_EQ(retrs[0].offset, 0) << c.name;
    EXPECT_EQ(retrs[1].offset, static_cast<long long>(c.cut)) << c.name;
    EXPECT_EQ(retrs[1].sent, static_cast<long long>(package.size() - c.cut)) << c.name;
    const auto [received, size] = FirstReceiving(progress.log);
    EXPECT_GT(received, static_cast<long long>(c.cut)) << c.name << ": the bar starts there";
    EXPECT_EQ(size, static_cast<long long>(package.size())) << c.name;
    // Puts the version-1 target back for the next case.
    files.WriteText(kClient, "client version 1");
  }
}

// The server refuses REST, so the half download cannot be continued: the last RETR starts at
// offset 0 and sends the whole package.
TEST_F(InstallUpdatesRealPartsTest, ServerWithoutRestGetsTheWholePackageFetchedAgain) {
  state.need_shell_update = false;
  const std::string package = ReadServerFile("kv32.upd");
  files.WriteText(kClientDownload, package.substr(0, package.size() / 2));
  refuse_rest = true;
  server_log = (files.Root() / "log").string();
  Install();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
  EXPECT_TRUE(files.ReadText(kClientPackage) == package);
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  const std::vector<ServedRetr> retrs = ServedRetrs(server_log);
  ASSERT_FALSE(retrs.empty());
  EXPECT_EQ(retrs.back().offset, 0);
  EXPECT_EQ(retrs.back().sent, static_cast<long long>(package.size()));
}

// A run cut at three quarters of the old package leaves its prefix, and a new release is published
// before the next run. That run must fetch the new package whole, whatever its length, and never
// append to the old prefix: target and kept copy equal the new release.
TEST_F(InstallUpdatesRealPartsTest, NewReleaseBetweenTwoRunsArrivesWholeNeverSpliced) {
  state.need_shell_update = false;
  const std::string old_package = ReadServerFile("kv32.upd");
  const struct {
    const char* name;
    std::string newer;  // content of the release published between the runs
  } cases[] = {
      {"a longer release", RandomBytes(900000, 4)},
      {"a shorter release", RandomBytes(1000, 5)},
      {"a release of the same length", RandomBytes(600000, 6)},
  };
  for (const auto& c : cases) {
    WriteServerFile("kv32.upd", old_package);
    files.WriteText(kClient, "client version 1");
    files.Delete(kClientPackage);
    files.Delete(kClientDownload);
    boxes.shown.clear();
    cut_after = static_cast<long long>(old_package.size() * 3 / 4);
    Install();
    EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."}) << c.name;

    Publish("kv32.exe", c.newer, "kv32.upd", PublisherKeys().private_pem);
    cut_after = -1;
    boxes.shown.clear();
    Install();
    EXPECT_TRUE(boxes.shown.empty()) << c.name << ": " << boxes.Prompts().front();
    EXPECT_TRUE(files.ReadText(kClient) == c.newer) << c.name;
    EXPECT_TRUE(files.ReadText(kClientPackage) == ReadServerFile("kv32.upd")) << c.name;
  }
}

// Package downloads use the fixed folder, which is removed here. Both packages fail with the usual
// box while the client kept elsewhere stays as it was.
TEST_F(InstallUpdatesRealPartsTest, MissingFixedFolderFailsEachPackage) {
  // The client lives elsewhere; the fixed package folder is not there.
  std::filesystem::remove_all(files.HostPath(kFolder));
  files.MakeFolder("c:\\kv");
  state.client_exe_path = "c:\\kv\\kv32.exe";
  files.WriteText(state.client_exe_path, "client version 1");
  Install();
  EXPECT_EQ(boxes.Prompts(), (Strings{"Unable to update software.", "Unable to update software."}));
  EXPECT_EQ(files.ReadText(state.client_exe_path), "client version 1");
}

// ---------------------------------------------------------------------------
// A process killed in the middle of an installation leaves a whole target,
// old or new, and the next run completes the update.

// Starts the helper and returns once it has stopped at its hook point (or
// ended); `pid` is set while it still runs.
int RunHelper(const std::string& root, const std::string& stage, pid_t& pid) {
  // The child's stdout is the pipe's write end. The parent closes its own copy, so the read
  // returns 0 if the helper exits without writing. Output starting with HOOK returns 1 with pid
  // still set for the caller to kill. Otherwise the child is reaped, and the result is 100 plus
  // its exit status (100 for a clean exit), or -1.
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // KV_CRASH_HELPER names the helper program; argv needs writable strings, hence the copies.
  std::string program = KV_CRASH_HELPER;
  std::string root_arg = root;
  std::string stage_arg = stage;
  char* argv[] = {program.data(), root_arg.data(), stage_arg.data(), nullptr};
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) return -1;
  char buffer[16] = {};
  const ssize_t got = ::read(out[0], buffer, sizeof buffer - 1);
  ::close(out[0]);
  if (got > 0 && std::string(buffer).rfind("HOOK", 0) == 0) return 1;  // stopped at the hook
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
  return WIFEXITED(status) ? 100 + WEXITSTATUS(status) : -1;  // ended by itself
}

class InstallUpdatesCrashTest : public ::testing::Test {
 protected:
  // A fresh key pair for each test: the public key and a package of new_client at release 7 are
  // written under root, the folder the helper receives.
  void SetUp() override {
    root = files.Root().string();
    files.MakeFolder(kFolder);
    const KeyPair keys = GenerateKeyPair();
    std::ofstream(root + "/publisher.pem") << keys.public_pem;
    std::ofstream(root + "/source", std::ios::binary) << new_client;
    PackFile(root + "/source", "kv32.exe", keys.private_pem, root + "/server-kv32.upd", 7);
  }

  TempDriveFileSystem files;
  std::string root;
  const std::string old_client = std::string(3 * 1024 * 1024, 'o');
  const std::string new_client = RandomBytes(4 * 1024 * 1024, 3);
};

// The helper is killed at its unpack, replace and updated hooks. Before the rename the old target
// is whole and the .new remains; at updated the new target is in place. A second helper run with
// stage none must exit 0 and leave the new target, no .new, and mode 0755.
TEST_F(InstallUpdatesCrashTest, KillAtAnyPointLeavesAWholeTargetAndTheNextRunFinishes) {
  const struct {
    const char* stage;
    bool new_in_place;
  } cases[] = {{"unpack", false}, {"replace", false}, {"updated", true}};
  for (const auto& c : cases) {
    files.WriteText(kClient, old_client);
    ::chmod(files.HostPath(kClient).c_str(), 0755);
    files.Delete(kClientPackage);
    pid_t pid = -1;
    ASSERT_EQ(RunHelper(root, c.stage, pid), 1) << c.stage << ": did not reach its hook";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    EXPECT_EQ(files.ReadText(kClient) == new_client, c.new_in_place) << c.stage;
    if (!c.new_in_place) {
      EXPECT_EQ(files.ReadText(kClient), old_client) << c.stage;
      EXPECT_TRUE(files.Exists(kClient + ".new")) << c.stage << ": killed before the rename";
    }

    pid_t next = -1;
    EXPECT_EQ(RunHelper(root, "none", next), 100) << c.stage << ": the next run failed";
    EXPECT_EQ(files.ReadText(kClient), new_client) << c.stage;
    EXPECT_FALSE(files.Exists(kClient + ".new")) << c.stage;
    struct stat client {};
    ::stat(files.HostPath(kClient).c_str(), &client);
    EXPECT_EQ(client.st_mode & 0777, 0755u) << c.stage;
  }
}

// ---------------------------------------------------------------------------
// The road through the update service: the same run, with the service's
// decisions on its own thread over an in-memory pipe.

// The machine's service, reached in-process: each connection is served on
// a thread of its own with the service's own unpacker and patcher.
const std::string kUserFolder = "c:\\users\\bob\\korvandel";

class InProcessService : public UpdateServiceConnector {
 public:
  // patcher and service_ are built in declaration order, zlib and patcher before the service that
  // is given them.
  InProcessService(FileSystem& files, Crypto& crypto, MachineUpdateSettings machine)
      : patcher(files), service_({files, crypto, zlib, patcher}, std::move(machine)) {}
  ~InProcessService() override {
    for (std::thread& thread : threads_) thread.join();
  }

  bool Installed() override { return installed; }
  std::string DownloadFolder() override { return kUserFolder; }
  // Each connection gets a memory pipe: end 0 is served on a new thread, and end 1 goes to the
  // caller. An unreachable service returns null. The destructor joins every thread, so the service
  // must outlive the installer's use of its connections.
  std::unique_ptr<PipeStream> Connect() override {
    if (!reachable) return nullptr;
    MemoryPipe pipe;
    // A shared_ptr holds the server end so the lambda can own it; the end is released as soon as
    // Serve returns.
    threads_.emplace_back([this, end = std::shared_ptr<PipeStream>(pipe.End(0))]() mutable {
      service_.Serve(*end);
      end.reset();
    });
    return pipe.End(1);
  }

  bool installed = true;
  bool reachable = true;
  FakeZlibComponent zlib;
  ZstdPatchComponent patcher;

 private:
  UpdateService service_;
  std::vector<std::thread> threads_;
};

class InstallThroughServiceTest : public InstallUpdatesTest {
 protected:
  // The user folder must exist for the service road. The machine settings trust the publisher's
  // key and record the program folder.
  void SetUp() override {
    InstallUpdatesTest::SetUp();
    files.MakeFolder(kUserFolder);
    machine.publisher_key = PublisherKeys().public_pem;
    machine.program_folder = "C:\\Program Files\\KORVANDEL";
  }
  // The service lives only for this call; its unpack log is copied out before it ends.
  void InstallWithService() {
    InProcessService service(files, crypto, machine);
    service.installed = installed;
    service.reachable = reachable;
    // The service names the files after the folder it has on record.
    service.zlib.on_decompress = [this](const std::string&, const std::string& out) {
      files.WriteText(out, out.ends_with("kv32.exe.new") ? "new client" : "new shell");
    };
    UpdateInstaller(Parts(&service, launcher_patcher), settings).InstallUpdates();
    service_unpacked = service.zlib.unpacked;
  }
  // Publishes the client's delta from the installed release, with `frame`
  // as its patch stream.
  void ServeClientDelta(const std::string& frame) {
    // The delta's header takes "old client" at release 0, the installed kept copy, to "new client"
    // at release 1.
    ftp.served[kClientDelta] =
        SignedDelta(DeltaHeaderFor("kv32.exe", "old client", 0, "new client", 1), frame);
  }

  const std::string kClientDelta = kClientRemote + ".from-0";
  const std::string kUserDelta = kUserFolder + "\\kv32.upd.delta";
  ZstdPatchComponent patcher{files};
  // The launcher's own patcher: deltas are looked for only with one.
  PatchComponent* launcher_patcher = nullptr;
  MachineUpdateSettings machine;
  bool installed = true;
  bool reachable = true;
  Strings service_unpacked;
};

// The launcher's own run gives the expected progress log. After SetUp restores the files, the
// service road must give the same log while the launcher unpacks nothing and downloads land in the
// user folder.
TEST_F(InstallThroughServiceTest, TheServiceInstallsBothFilesWithTheSameWindowAsTheLauncher) {
  Install();
  const Strings own_road = progress.log;
  progress.log.clear();
  ftp.log.clear();
  SetUp();
  zlib.unpacked.clear();
  InstallWithService();
  EXPECT_EQ(progress.log, own_road);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(zlib.unpacked.empty()) << "the launcher unpacks nothing itself";
  EXPECT_EQ(service_unpacked.size(), 2u);
  EXPECT_EQ(files.ReadText(kClient), "new client");
  EXPECT_EQ(files.ReadText(kShell), "new shell");
  EXPECT_EQ(files.ReadText(kClientPackage), ftp.served[kClientRemote]);
  EXPECT_EQ(files.ReadText(kShellPackage), ftp.served[kShellRemote]);
  EXPECT_FALSE(files.Exists(kUserFolder + "\\kv32.upd.download"));
  EXPECT_FALSE(files.Exists(kUserFolder + "\\_shell.upd.download"));
  EXPECT_EQ(ftp.log[3], "get " + kUserFolder + "\\kv32.upd.download " + kClientRemote)
      << "downloaded into the user's folder, not the program folder";
}

// The launcher first applies the delta itself, with its patcher and no service. The same delta
// through the service must then give the same progress, keep the delta as the kept copy and unpack
// only the shell.
TEST_F(InstallThroughServiceTest, TheServiceAppliesADeltaWithTheSameWindowAsTheLauncher) {
  ServeClientDelta(PatchFrame("old client", "new client"));
  UpdateInstaller({state, progress, boxes, pump, host, files, crypto, credentials, main_module,
                   log, nullptr, &patcher},
                  settings)
      .InstallUpdates();
  ASSERT_EQ(files.ReadText(kClient), "new client") << "the launcher's own delta road";
  const Strings own_road = progress.log;
  progress.log.clear();
  ftp.log.clear();
  log.lines.clear();
  SetUp();
  launcher_patcher = &patcher;
  InstallWithService();
  EXPECT_EQ(progress.log, own_road);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(files.ReadText(kClient), "new client");
  EXPECT_EQ(files.ReadText(kClientPackage), ftp.served[kClientDelta])
      << "the delta is the service's kept copy";
  ASSERT_EQ(service_unpacked.size(), 1u) << "only the shell came whole";
  EXPECT_THAT(ftp.log, ::testing::Not(::testing::Contains(
                           "get " + kUserFolder + "\\kv32.upd.download " + kClientRemote)));
  EXPECT_THAT(ftp.log, ::testing::Contains("get " + kUserDelta + " " + kClientDelta))
      << "the delta arrives in the user's folder";
  EXPECT_FALSE(files.Exists(kUserDelta));
  EXPECT_THAT(log.Text(), ::testing::HasSubstr("by the update service from " + kClientDelta));
}

// The service refuses a frame that is no patch stream. The installer logs the delta as passed over
// and fetches the full package, with no box.
TEST_F(InstallThroughServiceTest, ADeltaTheServiceRefusesGivesWayToTheFullPackageWithoutABox) {
  ServeClientDelta("not a patch stream");
  launcher_patcher = &patcher;
  InstallWithService();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front() << "\n" << log.Text();
  EXPECT_EQ(files.ReadText(kClient), "new client");
  EXPECT_EQ(files.ReadText(kClientPackage), ftp.served[kClientRemote]);
  EXPECT_EQ(service_unpacked.size(), 2u);
  EXPECT_FALSE(files.Exists(kUserDelta));
  EXPECT_THAT(log.Text(), ::testing::HasSubstr("delta " + kClientDelta +
                                               " passed over, the full package follows: "
                                               "refused by the update service"));
}

// With a delta but no reachable service both files fail, and the full client package is not
// fetched either.
TEST_F(InstallThroughServiceTest, ADeltaForAServiceThatCannotBeReachedEndsAsAPackageWould) {
  ServeClientDelta(PatchFrame("old client", "new client"));
  launcher_patcher = &patcher;
  reachable = false;
  InstallWithService();
  EXPECT_EQ(boxes.Prompts(), (Strings{"Unable to update software.", "Unable to update software."}));
  EXPECT_EQ(files.ReadText(kClient), "old client");
  EXPECT_EQ(files.ReadText(kClientPackage), kOldClientPackage);
  EXPECT_FALSE(files.Exists(kUserDelta));
  EXPECT_THAT(ftp.log, ::testing::Not(::testing::Contains(
                           "get " + kUserFolder + "\\kv32.upd.download " + kClientRemote)))
      << "the full package would fare no better";
}

TEST_F(InstallThroughServiceTest, TheServersAnswerIsRecordedInTheUsersFolderWhichTheCheckReads) {
  // The program folder is not the user's to write: a record there would
  // never be made, and a refused package would be fetched every morning.
  const ServerOffer offer{4321, "Fri, 31 Dec 9999 23:59:59 GMT"};
  // The check's offer for the client. The user's settings trust the stranger key, the machine's do
  // not, so the service refuses the package.
  state.offers[kClientPackage] = offer;
  settings.publisher_key = StrangerKeys().public_pem;
  ftp.served[kClientRemote] =
      SignedFront(HeaderFor("kv32.exe", "new client"), StrangerKeys().private_pem) + "z";
  InstallWithService();
  EXPECT_EQ(files.ReadText(kClient), "old client");
  EXPECT_FALSE(ReadOfferRecord(files, kClientPackage)) << "nothing beside the kept copy";
  const std::optional<OfferRecord> record = ReadOfferRecord(files, kUserFolder + "\\kv32.upd");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->outcome, OfferRecord::Outcome::kRefused);
  EXPECT_TRUE(record->offer == offer);
}

// Each arrangement keeps the service from installing: a key trusted only in the user's settings, a
// program folder other than the machine's record, or no reachable service. Both files fail with
// the usual box, nothing is unpacked on either side, and targets and kept copy stay.
TEST_F(InstallThroughServiceTest, WhatTheServiceWillNotInstallEndsInTheUsualBoxAndKeepsTheFiles) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a key present only in the user's settings",
       [this] {
         settings.publisher_key = StrangerKeys().public_pem;
         ftp.served[kClientRemote] =
             SignedFront(HeaderFor("kv32.exe", "new client"), StrangerKeys().private_pem) + "z";
         ftp.served[kShellRemote] =
             SignedFront(HeaderFor("_shell", "new shell"), StrangerKeys().private_pem) + "z";
       }},
      {"a client folder outside the recorded one",
       [this] {
         machine.program_folder = "C:\\Program Files\\Elsewhere";
       }},
      {"a service that cannot be reached", [this] { reachable = false; }},
  };
  for (const Case& c : cases) {
    SetUp();
    boxes.shown.clear();
    c.arrange();
    InstallWithService();
    EXPECT_EQ(boxes.Prompts(), (Strings{"Unable to update software.", "Unable to update software."}))
        << c.what;
    EXPECT_EQ(files.ReadText(kClient), "old client") << c.what;
    EXPECT_EQ(files.ReadText(kShell), "old shell") << c.what;
    EXPECT_EQ(files.ReadText(kClientPackage), kOldClientPackage) << c.what;
    EXPECT_FALSE(files.Exists(kClient + ".new")) << c.what;
    EXPECT_TRUE(service_unpacked.empty()) << c.what;
    EXPECT_TRUE(zlib.unpacked.empty()) << c.what;
  }
}

// When the service is not installed the launcher unpacks both packages itself.
TEST_F(InstallThroughServiceTest, WithoutTheServiceTheLauncherReplacesTheFilesItself) {
  installed = false;
  InstallWithService();
  EXPECT_EQ(zlib.unpacked.size(), 2u);
  EXPECT_TRUE(service_unpacked.empty());
  EXPECT_EQ(files.ReadText(kClient), "new client");
}

// A disk-full error raised in the service's unpack reaches the caller as RunTimeError with that
// number, and the shell is left with no .new.
TEST_F(InstallThroughServiceTest, AnErrorOfTheServicesMachineReachesTheCallerByItsNumber) {
  files.WriteText(kShell, "old shell");
  InProcessService service(files, crypto, machine);
  service.zlib.on_decompress = [](const std::string&, const std::string&) {
    Raise(kErrDiskFull);
  };
  state.need_main_update = false;
  try {
    UpdateInstaller(Parts(&service), settings).InstallUpdates();
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), kErrDiskFull);
  }
  EXPECT_EQ(files.ReadText(kShell), "old shell");
  EXPECT_FALSE(files.Exists(kShell + ".new"));
}

}  // namespace
}  // namespace kv
