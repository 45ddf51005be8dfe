/*
 * Tests HttpPackageTransport, which fetches update packages through InternetFile, against a fake
 * internet session and real files on a temporary drive. SetUp gives the fake server a 5004-byte
 * body, a validator and a matching announced length, and Transport() builds a fresh transport
 * whose clock is the fixture's now. A cut transfer keeps its validator in a file beside the
 * download. Resume continues only when that validator is non-empty, still matches the server's and
 * the offset is right. Limits, slow servers, cancels and unopenable addresses each end in their
 * own TransferEnd, and a last test runs UpdateInstaller end to end over this transport.
 */
#include "launcher/http_package_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/fake_component_host.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_internet_session.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_progress_window.h"
#include "fakes/fake_zlib_component.h"
#include "launcher/install_updates.h"
#include "platform/openssl/openssl_crypto.h"
#include "support/publisher_keys.h"
#include "support/signed_front.h"
#include "support/temp_drive_file_system.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;

const std::string kFolder = "c:\\program files\\korvandel";
const std::string kDownload = kFolder + "\\kv32.upd.download";
const std::string kUrl = "https://upd.example/207033/html/upd/kv32.upd";
// 5000 bytes plus "tail": 5004 in all, the total the progress strip reports.
const std::string kBody = std::string(5000, 'k') + "tail";

// The transport over the real component, a fake session and real files.
class HttpPackageTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.MakeFolder(kFolder);
    internet.remote.body = kBody;
    internet.remote.validator = "\"v1\"";
    internet.remote.announced_length = static_cast<std::int64_t>(kBody.size());
  }
  // Each call builds a new transport from the shared fakes, with "/ca.pem" as CA file, the
  // installer's kRateFloor as minimum rate, and a clock reading now.
  HttpPackageTransport Transport() {
    return HttpPackageTransport({file, files, progress, boxes, pump, state, credentials},
                                "/ca.pem",
                                UpdateInstaller::kRateFloor, [this] { return now; });
  }
  // Returns the validator file's text, or "(none)" when absent, so one string comparison covers
  // both cases.
  std::string Validator() {
    const std::string path = HttpPackageTransport::ValidatorPath(kDownload);
    return files.Exists(path) ? files.ReadText(path) : "(none)";
  }

  TempDriveFileSystem files;
  FakeInternet internet;
  FakeMessagePump pump;
  // file binds to internet, files and pump, so it is declared after all three.
  InternetFile file{internet, files, pump};
  FakeProgressWindow progress;
  FakeMessageBoxes boxes;
  SharedState state;
  FakeCredentials credentials;
  std::chrono::steady_clock::time_point now{};
};

TEST_F(HttpPackageTransportTest, WholeFileArrivesWithProgressAndLeavesNoValidator) {
  HttpPackageTransport transport = Transport();
  EXPECT_EQ(transport.RemoteSize(kUrl), static_cast<std::int64_t>(kBody.size()));
  std::string front;
  // The single opened URL shows that RemoteSize and ReadStart share one request.
  EXPECT_EQ(transport.ReadStart(kUrl, 100, front), TransferEnd::kWhole);
  EXPECT_EQ(front, kBody.substr(0, 100));
  EXPECT_EQ(internet.log.opened_urls.size(), 1u) << "one look answers size and front";

  EXPECT_EQ(transport.Get(kDownload, kUrl), TransferEnd::kWhole);
  EXPECT_EQ(files.ReadText(kDownload), kBody);
  EXPECT_EQ(Validator(), "(none)");
  EXPECT_EQ(progress.strip, " Receiving bytes 5004 of 5004");
  EXPECT_EQ(progress.bar, 100);
  EXPECT_EQ(internet.log.settings.back().ca_file, "/ca.pem");
  EXPECT_EQ(internet.log.settings.back().access, InternetAccess::kPreconfigured);
  // After a transfer the InternetFile's host is reset to null.
  EXPECT_EQ(file.Host(), nullptr) << "the component's own host is given back";
}

TEST_F(HttpPackageTransportTest, CutTransferKeepsTheValidatorOfItsAnswer) {
  // The fake fails the read at byte 3000, so the download keeps exactly that prefix.
  internet.remote.fail_read_at = 3000;
  HttpPackageTransport transport = Transport();
  EXPECT_EQ(transport.Get(kDownload, kUrl), TransferEnd::kFailed);
  EXPECT_EQ(files.ReadText(kDownload), kBody.substr(0, 3000));
  EXPECT_EQ(Validator(), "\"v1\"");
}

TEST_F(HttpPackageTransportTest, ContinuesOnlyWhatTheServersSameFileStarted) {
  const struct {
    const char* name;
    const char* kept;           // the validator beside the download; null: none
    std::int64_t offset;        // what the caller checked
    const char* server;         // the server file's validator now
    TransferEnd end;
    bool asked;                 // a continuation was asked of the server
  } cases[] = {
      {"same file", "\"v1\"", 3000, "\"v1\"", TransferEnd::kWhole, true},
      {"replaced file", "\"v1\"", 3000, "\"v2\"", TransferEnd::kResumeRefused, true},
      {"no validator kept", nullptr, 3000, "\"v1\"", TransferEnd::kResumeRefused, false},
      {"empty validator kept", "", 3000, "\"v1\"", TransferEnd::kResumeRefused, false},
      {"download of another length", "\"v1\"", 2999, "\"v1\"", TransferEnd::kResumeRefused,
       false},
  };
  // Each case rewrites a 3000-byte partial download and its validator file, so no case inherits
  // another's files.
  for (const auto& c : cases) {
    files.WriteText(kDownload, kBody.substr(0, 3000));
    const std::string path = HttpPackageTransport::ValidatorPath(kDownload);
    files.Delete(path);
    if (c.kept != nullptr) files.WriteText(path, c.kept);
    internet.remote.validator = c.server;
    internet.log.if_same.clear();
    HttpPackageTransport transport = Transport();
    // The kept validator is logged in if_same when it is sent as a condition. It is sent only when
    // it is non-empty and the offset equals the download's 3000 bytes.
    EXPECT_EQ(transport.Resume(kDownload, kUrl, c.offset), c.end) << c.name;
    EXPECT_EQ(internet.log.if_same, c.asked ? Strings{"\"v1\""} : Strings{}) << c.name;
    // A refused resume leaves the partial file untouched.
    if (c.end == TransferEnd::kWhole) {
      EXPECT_EQ(files.ReadText(kDownload), kBody) << c.name;
    } else {
      EXPECT_EQ(files.ReadText(kDownload), kBody.substr(0, 3000)) << c.name << ": untouched";
    }
  }
}

// With limit 4000 the 5004-byte body stops at 4000. With limit -1 only the announced 1000 applies.
// With both, the lower 1000 wins. Each case ends kTooLong and keeps no validator.
TEST_F(HttpPackageTransportTest, NeverWritesPastTheLimitOrWhatTheServerAnnounced) {
  const struct {
    const char* name;
    std::int64_t limit;
    std::int64_t announced;
    std::size_t kept;
  } cases[] = {
      {"limit below the file", 4000, 5004, 4000},
      {"server sends more than it announced", -1, 1000, 1000},
      {"both, the announcement lower", 4000, 1000, 1000},
  };
  for (const auto& c : cases) {
    internet.remote.announced_length = c.announced;
    HttpPackageTransport transport = Transport();
    transport.SetTransferLimit(c.limit);
    EXPECT_EQ(transport.Get(kDownload, kUrl), TransferEnd::kTooLong) << c.name;
    EXPECT_EQ(files.ReadText(kDownload), kBody.substr(0, c.kept)) << c.name;
    EXPECT_EQ(Validator(), "(none)") << c.name << ": nothing to continue";
  }
}

TEST_F(HttpPackageTransportTest, TricklingServerIsGivenUpOnAndACancelIsCarriedOut) {
  // One byte a read, a second apart: far below the floor.
  internet.remote.chunk = 1;
  // Each pump moves the clock 500 ms, so time passes only while the transport pumps.
  pump.on_pump = [this] { now += std::chrono::milliseconds(500); };
  HttpPackageTransport slow = Transport();
  EXPECT_EQ(slow.Get(kDownload, kUrl), TransferEnd::kTooSlow);
  // Giving up on a slow server shows the 10060 timeout box without the firewall lines.
  EXPECT_EQ(boxes.Prompts(), Strings{"Error: 10060 - Connection timed out"});
  const std::int64_t kept = *files.FileLength(kDownload);
  EXPECT_GT(kept, 0);
  // Kept bytes lie between 1 and 199: the transfer stops once a rate window has passed below the
  // floor.
  EXPECT_LT(kept, 200) << "given up once a window passed";
  EXPECT_EQ(Validator(), "\"v1\"") << "what arrived may be continued";

  boxes.shown.clear();
  // The second run sets cancel during its first pump. It ends kCancelled with no box and the
  // cancel text on the strip.
  pump.on_pump = [this] { state.cancel_transfer = true; };
  HttpPackageTransport cancelled = Transport();
  EXPECT_EQ(cancelled.Get(kDownload, kUrl), TransferEnd::kCancelled);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(progress.strip, "Update cancelled.");
}

TEST_F(HttpPackageTransportTest, AddressThatDoesNotOpenFailsTheLookAndTheTransfer) {
  internet.remote.openable = false;
  HttpPackageTransport transport = Transport();
  EXPECT_EQ(transport.RemoteSize(kUrl), -1);
  std::string front;
  EXPECT_EQ(transport.ReadStart(kUrl, 100, front), TransferEnd::kFailed);
  EXPECT_EQ(transport.Get(kDownload, kUrl), TransferEnd::kFailed);
  EXPECT_EQ(transport.Get(kDownload, "file:///etc/passwd"), TransferEnd::kFailed);
}

// The installer on the web road: the FTP component is never touched.
TEST(InstallOverHttpTest, BothPackagesComeFromThePackageAddress) {
  TempDriveFileSystem files;
  files.MakeFolder(kFolder);
  const std::string client = kFolder + "\\kv32.exe";
  const std::string shell = kFolder + "\\_shell";
  files.WriteText(client, "old client");
  files.WriteText(shell, "old shell");
  FakeInternet internet;
  FakeMessagePump pump;
  InternetFile file{internet, files, pump};
  // Each package is a signed front for its target name and new content, plus one byte. The zlib
  // fake below ignores its input and writes the expected content to the output path.
  const std::string client_package = SignedFront(HeaderFor("kv32.exe", "new client")) + "c";
  const std::string shell_package = SignedFront(HeaderFor("_shell", "new shell")) + "s";
  // The fake serves one body: each package is served in its own run.
  SharedState state;
  state.client_exe_path = client;
  FakeProgressWindow progress;
  FakeMessageBoxes boxes;
  FakeComponentHost host;
  FakeZlibComponent zlib;
  // The client's output path is its exe path plus ".new", and every other output gets the shell's
  // content.
  zlib.on_decompress = [&](const std::string&, const std::string& out) {
    files.WriteText(out, out == client + ".new" ? "new client" : "new shell");
  };
  host.internet_file = &file;
  host.zlib = &zlib;
  OpensslCrypto crypto;
  FakeCredentials credentials;
  FakeMainModule main_module;
  UpdateSettings settings;
  // Packages are checked against the test publisher key and fetched from package_url with
  // package_ca_file as CA.
  settings.publisher_key = PublisherKeys().public_pem;
  settings.package_url = "https://cdn.example/upd";
  settings.package_ca_file = "/etc/kv/ca.pem";

  const struct {
    bool client;
    const std::string& body;
    const std::string& target;
    const char* content;
    const char* url;
  } runs[] = {
      {true, client_package, client, "new client", "https://cdn.example/upd/kv32.upd"},
      {false, shell_package, shell, "new shell", "https://cdn.example/upd/_shell.upd"},
  };
  // Each run marks just one package as needed, so the installer fetches only that one.
  for (const auto& run : runs) {
    internet.remote.body = run.body;
    internet.log.opened_urls.clear();
    state.need_main_update = run.client;
    state.need_shell_update = !run.client;
    UpdateInstaller installer(
        {state, progress, boxes, pump, host, files, crypto, credentials, main_module}, settings);
    installer.InstallUpdates();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
    EXPECT_EQ(files.ReadText(run.target), run.content);
    // The URL is package_url plus the target's name and ".upd", opened twice.
    EXPECT_EQ(internet.log.opened_urls, (Strings{run.url, run.url})) << "a look, then the file";
  }
  // The installer's CA file reaches the session settings, and no credential lookup happens.
  EXPECT_EQ(internet.log.settings.back().ca_file, "/etc/kv/ca.pem");
  EXPECT_EQ(credentials.lookups, 0) << "no password on this road";
}

}  // namespace
}  // namespace kv
