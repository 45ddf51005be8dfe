// Installing a stale package through a delta from the installed release:
// the choice between the delta and the full package with fake transfers
// and the real patcher, then whole installations from vsftpd and nginx.

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fakes/fake_component_host.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_progress_window.h"
#include "fakes/fake_run_log.h"
#include "fakes/fake_zlib_component.h"
#include "common/run_time_error.h"
#include "httpfile/internet_file.h"
#include "launcher/delta_fetch.h"
#include "launcher/ftp_notifications.h"
#include "launcher/install_updates.h"
#include "support/installer_test_world.h"
#include "launcher/offer_record.h"
#include "package/delta_header.h"
#include "platform/curl/curl_internet.h"
#include "platform/curl_ftp/curl_ftp_component.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/zlib/zlib_file_component.h"
#include "platform/zstd/zstd_patch_component.h"
#include "support/ftp_test_server.h"
#include "support/https_test_servers.h"
#include "support/publisher_keys.h"
#include "support/signed_delta.h"
#include "support/signed_front.h"
#include "support/temp_drive_file_system.h"
#include "support/whole_file.h"
#include "tools/delta_writer.h"
#include "tools/package_writer.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;

const std::string kFolder = InstallerTestWorld::kFolder;
const std::string kClient = InstallerTestWorld::kClient;
const std::string kShell = InstallerTestWorld::kShell;
// The kept copies of the packages sit beside the installed files.
const std::string kKeptCopy = kFolder + "\\kv32.upd";
const std::string kShellKeptCopy = kFolder + "\\_shell.upd";
const std::string kFullRemote = "/207033/html/upd/kv32.upd";
// The delta from release 5, the release SetUp records as installed.
const std::string kDeltaRemote = kFullRemote + ".from-5";

// A fresh OpensslCrypto per call; the digest is the hashed bytes as Finish returns them.
std::string Sha256Of(const std::string& bytes) {
  OpensslCrypto crypto;
  const auto digest = crypto.NewSha256();
  digest->Update(bytes);
  return digest->Finish();
}

// A program-like file: varied bytes, so a patch is far smaller than it.
std::string ProgramBytes(std::size_t size, unsigned seed) {
  // Uniformly random bytes do not compress, so only a patch can make the new release much smaller
  // than the file.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

// The file after a small fix: a few bytes changed and a tail added.
std::string Fixed(std::string bytes) {
  // For 200000 bytes: bytes 1000 to 1063 become 'x', 16 bytes at 100000 change, and a 10-byte tail
  // brings the size to 200010. The input must be longer than 1064 bytes.
  bytes.replace(1000, 64, std::string(64, 'x'));
  bytes.replace(bytes.size() / 2, 16, "a small fix here");
  return bytes + "and a tail";
}

bool Has(const Strings& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// ---------------------------------------------------------------------------
// The choice and its checks, over a fake FTP server and the real patcher.

class InstallThroughDeltaTest : public ::testing::Test, public InstallerTestWorld {
 protected:
  void SetUp() override {
    Wire();
    files.WriteText(kClient, old_client);
    // The kept copy's signed front says release 5 of the old client is installed; the delta is
    // looked for from that release.
    files.WriteText(kKeptCopy, SignedFront(HeaderFor("kv32.exe", old_client, 5)) + "zlib data");
    // The full package was offered at 4000000 bytes, far above the delta, so the delta stays
    // within its bound.
    state.offers[kKeptCopy] = ServerOffer{4'000'000, "Thu, 17 Dec 2026 22:15:00 GMT"};
    ftp.served[kFullRemote] = SignedFront(HeaderFor("kv32.exe", new_client, 7)) + "zlib data";
    // A proper delta from release 5 to 7, signed with the publisher's key.
    ftp.served[kDeltaRemote] = SignedDelta(good_header, PatchFrame(old_client, new_client));
    // The full road's unpack, faked: it makes the new release.
    zlib.on_decompress = [this](const std::string&, const std::string& out) {
      files.WriteText(out, new_client);
    };
  }

  void Install(PatchComponent* with = nullptr) {
    // The real patcher is used unless a test passes its own.
    UpdateInstaller(Parts(nullptr, with != nullptr ? with : &patcher), settings).InstallUpdates();
  }
  // The fake logs each transfer as "get <local> <remote>"; the full package lands in the .download
  // file.
  bool FetchedWhole() const { return Has(ftp.log, "get " + kKeptCopy + ".download " + kFullRemote); }
  bool FetchedDelta() const { return Has(ftp.log, "get " + kKeptCopy + ".delta " + kDeltaRemote); }
  bool LookedForDelta() const {
    // A look at the delta's front is held to kMaxDeltaFrontSize bytes.
    return Has(ftp.looks, "start " + kDeltaRemote + " " + std::to_string(kMaxDeltaFrontSize));
  }
  // After any run, neither the partial delta nor the patched .new file may remain.
  void ExpectNothingOfTheDeltaLeft() {
    EXPECT_FALSE(files.Exists(kKeptCopy + ".delta"));
    EXPECT_FALSE(files.Exists(kClient + ".new"));
  }

  const std::string old_client = ProgramBytes(200'000, 1);
  const std::string new_client = Fixed(old_client);
  // A header that fits this world: from release 5 with the old client's digest, to release 7 with
  // the new client's length and digest. Cases derive their spoiled headers from it.
  const DeltaHeader good_header = [this] {
    DeltaHeader header;
    header.target_name = "kv32.exe";
    header.from_release = 5;
    header.from_sha256 = Sha256Of(old_client);
    header.release = 7;
    header.length = new_client.size();
    header.sha256 = Sha256Of(new_client);
    header.method = std::string(kZstdPatchFromMethod);
    return header;
  }();

  ZstdPatchComponent patcher{files};
};

TEST_F(InstallThroughDeltaTest, GoodDeltaInstallsTheNewReleaseWithoutTheFullPackage) {
  const std::string delta = ftp.served[kDeltaRemote];
  // The patch must be under a tenth of the file, or the test would not show a saving.
  ASSERT_LT(delta.size(), new_client.size() / 10);
  Install();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_TRUE(FetchedDelta());
  EXPECT_FALSE(FetchedWhole());
  EXPECT_TRUE(boxes.shown.empty());
  // Its transfer was held to its size on the server.
  ASSERT_FALSE(ftp.limits.empty());
  // The first transfer limit is the delta's own size on the server.
  EXPECT_EQ(ftp.limits.front(), static_cast<std::int64_t>(delta.size()));
  // The window counted the delta's bytes, with the usual texts.
  const std::string size = std::to_string(delta.size());
  EXPECT_EQ(progress.log, (Strings{
                              "counter: Updating file: 1 of 1",
                              "bar: 100",
                              "strip:  Receiving bytes " + size + " of " + size,
                              "counter: ",
                              "strip: Updating " + kClient,
                              "strip: Unpacking " + kKeptCopy,
                              "strip: " + kClient + " has been updated.",
                              "bar: 0",
                          }));
  // The full package's answer counts as installed, and the kept copy is
  // the delta, which names the new release.
  EXPECT_EQ(ReadOfferRecord(files, kKeptCopy),
            (OfferRecord{OfferRecord::Outcome::kInstalled, state.offers[kKeptCopy]}));
  // The kept copy is the delta itself, so the next run reads release 7 from it.
  EXPECT_TRUE(files.ReadText(kKeptCopy) == delta);
  ExpectNothingOfTheDeltaLeft();
  EXPECT_NE(log.Text().find("delta " + kDeltaRemote + " applied: made release 7"),
            std::string::npos)
      << log.Text();
}

TEST_F(InstallThroughDeltaTest, AfterADeltaTheReleaseItMadeIsTheInstalledOne) {
  Install();
  // The server now offers the release before: the rollback rule refuses it.
  ftp.served.erase(kDeltaRemote);
  // The full package now offers release 6, older than the installed 7, so the rollback rule
  // refuses it and shows one prompt.
  ftp.served[kFullRemote] = SignedFront(HeaderFor("kv32.exe", old_client, 6)) + "zlib data";
  ftp.log.clear();
  boxes.shown.clear();
  Install();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_FALSE(FetchedWhole());
  EXPECT_EQ(boxes.shown.size(), 1u);
  // It looked for a delta from the release the delta made.
  EXPECT_TRUE(Has(ftp.looks, "start " + kFullRemote + ".from-7 " +
                                 std::to_string(kMaxDeltaFrontSize)));
}

TEST_F(InstallThroughDeltaTest, UnusableDeltasFallBackToTheFullPackageSilently) {
  const std::string frame = PatchFrame(old_client, new_client);
  // Each call starts from good_header, so every case spoils only the one field it names.
  const auto with = [&](const std::function<void(DeltaHeader&)>& change) {
    DeltaHeader header = good_header;
    change(header);
    return SignedDelta(header, frame);
  };
  const struct {
    const char* name;
    const char* logged;  // the reason the run log gives
    std::function<void()> spoil;
  } cases[] = {
      {"missing on the server", "none on the server", [&] { ftp.served.erase(kDeltaRemote); }},
      {"signed by someone else", "not the publisher's",
       [&] {
         // Signed with another key, so the signature check fails.
         ftp.served[kDeltaRemote] = SignedDelta(good_header, frame, StrangerKeys().private_pem);
       }},
      {"made for the other target", "another target",
       [&] { ftp.served[kDeltaRemote] = with([](DeltaHeader& h) { h.target_name = "_shell"; }); }},
      {"a full package under the delta's name", "not a delta",
       [&] { ftp.served[kDeltaRemote] = ftp.served[kFullRemote]; }},
      {"the installed file was changed here", "not the one the delta starts from",
       [&] { files.WriteText(kClient, old_client + "!"); }},
      {"the installed file is gone", "the installed file cannot be read",
       [&] { files.Delete(kClient); }},
      {"not newer than the installed release", "newer release",
       [&] {
         files.WriteText(kKeptCopy, SignedFront(HeaderFor("kv32.exe", old_client, 8)) + "z");
         // The kept copy now says release 8 is installed, so the delta looked for is .from-8. It
         // still makes release 7, which is not newer. The full package moves to 9, so it stays
         // acceptable.
         ftp.served[kFullRemote + ".from-8"] = with([](DeltaHeader& h) { h.from_release = 3; });
         ftp.served[kFullRemote] =
             SignedFront(HeaderFor("kv32.exe", new_client, 9)) + "zlib data";
       }},
      {"larger than the full package", "past its bound",
       [&] {
         // The offer is made one byte smaller than the delta, so the delta is past its bound. The
         // assert checks that the full package still fits under the same offer.
         state.offers[kKeptCopy].size =
             static_cast<std::int64_t>(ftp.served[kDeltaRemote].size()) - 1;
         ASSERT_LE(ftp.served[kFullRemote].size(), ftp.served[kDeltaRemote].size() - 1);
       }},
      {"transfer cut by the server", "did not bring it whole",
       [&] {
         // The fake ends the transfer with reply 426 after 100 bytes.
         ftp.get_results = {426};
         ftp.partial_bytes = 100;
       }},
      {"corrupt patch", "does not apply (error 32003",
       [&] {
         std::string& delta = ftp.served[kDeltaRemote];
         // Flips 20 bytes near the end of the delta, inside the patch frame.
         for (std::size_t at = delta.size() - 40; at < delta.size() - 20; ++at) delta[at] ^= 0x5a;
       }},
      {"patch cut short", "does not apply (error 62",
       [&] {
         std::string& delta = ftp.served[kDeltaRemote];
         // Cuts off the delta's last 30 bytes.
         delta.resize(delta.size() - 30);
       }},
      {"makes more than the signed length", "does not apply (error 32002",
       [&] {
         ftp.served[kDeltaRemote] = with([&](DeltaHeader& h) {
           // The signed length is one byte short of what the patch makes, with a digest that
           // matches that shorter content.
           h.length = new_client.size() - 1;
           h.sha256 = Sha256Of(new_client.substr(0, new_client.size() - 1));
         });
       }},
      {"makes other content than signed", "not the signed one",
       [&] {
         ftp.served[kDeltaRemote] = with([&](DeltaHeader& h) { h.sha256 = Sha256Of("other"); });
       }},
  };
  // All fake state is cleared and SetUp runs again before spoil, so each case starts from the good
  // world. Spoiling first would be overwritten by SetUp.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ftp.log.clear();
    ftp.served.clear();
    ftp.limits.clear();
    ftp.partial_bytes = 0;
    log.lines.clear();
    boxes.shown.clear();
    progress.log.clear();
    SetUp();
    test.spoil();
    Install();
    EXPECT_TRUE(files.ReadText(kClient) == new_client);
    EXPECT_TRUE(FetchedWhole());
    EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
    EXPECT_NE(log.Text().find("passed over, the full package follows: "), std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find(test.logged), std::string::npos) << log.Text();
    ExpectNothingOfTheDeltaLeft();
    // The full package was installed under the same counter, and is the
    // kept copy.
    EXPECT_EQ(progress.counter, "");
    EXPECT_TRUE(Has(progress.log, "counter: Updating file: 1 of 1"));
    EXPECT_TRUE(files.ReadText(kKeptCopy) == ftp.served[kFullRemote]);
  }
}

TEST_F(InstallThroughDeltaTest, DeltaReplacedOnTheServerAfterItsLookIsProvenAgainBeforeItApplies) {
  // The server's file changes between the look at its front and the
  // transfer: what arrives is another publisher's patch to the same file.
  class ChangingServer : public FakeFtpComponent {
   public:
    // Asking the delta's size comes after the look at its front and before its transfer. Swapping
    // the content here makes the transferred delta differ from the one already looked at.
    std::int64_t RemoteFileSize(const std::string& remote_path) override {
      if (remote_path == kDeltaRemote && !changed.empty()) served[remote_path] = changed;
      return FakeFtpComponent::RemoteFileSize(remote_path);
    }
    std::string changed;
  } server;
  server.files = &files;
  server.SetEvents(&handlers);
  server.served = ftp.served;
  // The same patch, signed by a stranger, so only a second signature check can catch it.
  server.changed = SignedDelta(good_header, PatchFrame(old_client, new_client),
                               StrangerKeys().private_pem);
  host.ftp = &server;
  Install();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_TRUE(Has(server.log, "get " + kKeptCopy + ".delta " + kDeltaRemote));
  EXPECT_TRUE(Has(server.log, "get " + kKeptCopy + ".download " + kFullRemote));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_NE(log.Text().find("passed over, the full package follows: the delta is not the "
                            "publisher's"),
            std::string::npos)
      << log.Text();
  ExpectNothingOfTheDeltaLeft();
}

TEST_F(InstallThroughDeltaTest, WithoutAnInstalledReleaseOrAPatcherNoDeltaIsLookedFor) {
  // With no readable package kept, there is no installed release, so no delta is looked for.
  files.WriteText(kKeptCopy, "not a package");
  Install();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_TRUE(FetchedWhole());
  EXPECT_FALSE(LookedForDelta());

  SetUp();
  ftp.log.clear();
  ftp.looks.clear();
  // With no patcher, the last of the two nullptrs, no delta is looked for either.
  UpdateInstaller installer({state, progress, boxes, pump, host, files, crypto, credentials,
                             main_module, log, nullptr, nullptr},
                            settings);
  installer.InstallUpdates();
  EXPECT_TRUE(FetchedWhole());
  EXPECT_FALSE(LookedForDelta());
}

// A cancel or a too-slow server ends the whole run: no fallback to the full package, and the shell
// is not attempted.
TEST_F(InstallThroughDeltaTest, CancelOrASlowServerDuringTheDeltaStopsTheRunWithoutTheFullPackage) {
  const struct {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"cancel while looking at its front", [&] { ftp.start_results = {kFtpCancelled}; }},
      {"too slow while looking at its front", [&] { ftp.start_results = {kFtpTooSlow}; }},
      {"too slow during its transfer",
       [&] {
         ftp.get_results = {kFtpTooSlow};
         ftp.partial_bytes = 200;
       }},
      {"cancel during its transfer",
       [&] {
         ftp.get_results = {kFtpCancelled};
         ftp.partial_bytes = 200;
       }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    SetUp();
    ftp.log.clear();
    boxes.shown.clear();
    // The shell is flagged too, so the test can show it is skipped after the stop.
    state.need_shell_update = true;
    files.WriteText(kShell, "old shell");
    test.arrange();
    Install();
    EXPECT_TRUE(files.ReadText(kClient) == old_client);
    EXPECT_FALSE(FetchedWhole());
    // The run ends: the shell is not attempted either.
    EXPECT_FALSE(Has(ftp.log, "get " + kShellKeptCopy + ".download /207033/html/upd/_shell.upd"));
    EXPECT_TRUE(Has(boxes.Prompts(), "Unable to update software."));
    ExpectNothingOfTheDeltaLeft();
  }
}

TEST_F(InstallThroughDeltaTest, ALeftOverDeltaIsDeletedWhenTheNextRunStarts) {
  // Left over from an earlier run, together with its validator.
  files.WriteText(kKeptCopy + ".delta", "half a delta");
  files.WriteText(kKeptCopy + ".delta.validator", "\"etag\"");
  // Nothing needs updating, yet the leftovers are removed all the same.
  state.need_main_update = false;
  Install();
  EXPECT_FALSE(files.Exists(kKeptCopy + ".delta"));
  EXPECT_FALSE(files.Exists(kKeptCopy + ".delta.validator"));
}

TEST_F(InstallThroughDeltaTest, ErrorsOfTheMachineWhilePatchingPassUpWithNothingLeft) {
  class FullDisk : public PatchComponent {
   public:
    // This patcher fails with a machine error.
    void Apply(const PatchJob&) override { Raise(61); }
  } full_disk;
  try {
    Install(&full_disk);
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    // The error passes up to the caller with its number intact, instead of falling back to the
    // full package.
    EXPECT_EQ(error.Number(), 61);
  }
  EXPECT_TRUE(files.ReadText(kClient) == old_client);
  EXPECT_FALSE(FetchedWhole());
  ExpectNothingOfTheDeltaLeft();
}

// With nothing else known, the limit is front + length + length/256 + 65536. For 1000000 that is
// 300 + 1000000 + 3906 + 65536 = 1069742. A known server or full size replaces it when smaller,
// and -1 means unknown. A signed length near the maximum saturates at int64 max rather than
// wrapping.
TEST(DeltaTransferLimitTest, HeldToTheLeastOfWhatIsKnown) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::uint64_t front, length;
    std::int64_t server_size, full_size, expected;
  } cases[] = {
      // The new file stored raw behind its front, with room for the frame.
      {300, 1'000'000, -1, -1, 300 + 1'000'000 + 1'000'000 / 256 + 65'536},
      {300, 0, -1, -1, 300 + 65'536},
      {300, 1'000'000, 5'000, -1, 5'000},
      {300, 1'000'000, -1, 7'000, 7'000},
      {300, 1'000'000, 9'000, 7'000, 7'000},
      {300, 1'000, 9'000'000, 8'000'000, 300 + 1'000 + 3 + 65'536},
      // A signed length near the top does not wrap round.
      {300, ~std::uint64_t{0}, -1, -1, kLargest},
      {300, ~std::uint64_t{0}, -1, 7'000, 7'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeltaFetch::TransferLimit(c.front, c.length, c.server_size, c.full_size),
              c.expected);
  }
}

// ---------------------------------------------------------------------------
// Whole installations through deltas from real servers, with the real
// transfer components, patcher, zlib and OpenSSL.

class DeltaFromRealServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both old releases are installed and packed as release 1000 into the kept copies, so each
    // delta must start from 1000.
    files.MakeFolder(kFolder);
    std::filesystem::create_directories(publish);
    Write(publish / "kv32-v1.exe", old_client);
    Write(publish / "kv32-v2.exe", new_client);
    Write(publish / "shell-v1", old_shell);
    Write(publish / "shell-v2", new_shell);
    files.WriteText(kClient, old_client);
    files.WriteText(kShell, old_shell);
    const std::string key = PublisherKeys().private_pem;
    // Release 1000 is installed with its packages kept.
    PackFile((publish / "kv32-v1.exe").string(), "kv32.exe", key, files.HostPath(kKeptCopy), 1000);
    PackFile((publish / "shell-v1").string(), "_shell", key, files.HostPath(kShellKeptCopy), 1000);
    state.client_exe_path = kClient;
    state.need_main_update = state.need_shell_update = true;
    settings.publisher_key = PublisherKeys().public_pem;
  }

  // Release 2000 of both files, whole and as deltas from 1000, in `folder`.
  void PublishInto(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::string key = PublisherKeys().private_pem;
    PackFile((publish / "kv32-v2.exe").string(), "kv32.exe", key, (folder / "kv32.upd").string(),
             2000);
    PackFile((publish / "shell-v2").string(), "_shell", key, (folder / "_shell.upd").string(),
             2000);
    // Both deltas are made from the kept release-1000 packages to the release-2000 files.
    MakeDelta(files.HostPath(kKeptCopy), (publish / "kv32-v2.exe").string(), "kv32.exe", key,
              (folder / "kv32.upd.from-1000").string(), 2000);
    MakeDelta(files.HostPath(kShellKeptCopy), (publish / "shell-v2").string(), "_shell", key,
              (folder / "_shell.upd.from-1000").string(), 2000);
    // What the update check was told of the full packages.
    state.offers[kKeptCopy] = {Size(folder / "kv32.upd"), "Thu, 17 Dec 2026 22:15:00 GMT"};
    // The offers are the full packages' real sizes, which every delta must stay under.
    state.offers[kShellKeptCopy] = {Size(folder / "_shell.upd"), "Thu, 17 Dec 2026 22:15:00 GMT"};
  }

  void ExpectBothInstalledThroughDeltas(const std::filesystem::path& folder) {
    EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
    EXPECT_TRUE(files.ReadText(kClient) == new_client);
    EXPECT_TRUE(files.ReadText(kShell) == new_shell);
    // The kept copies are the deltas; their answers count as installed.
    EXPECT_TRUE(files.ReadText(kKeptCopy) == Read(folder / "kv32.upd.from-1000"));
    EXPECT_TRUE(files.ReadText(kShellKeptCopy) == Read(folder / "_shell.upd.from-1000"));
    EXPECT_EQ(ReadOfferRecord(files, kKeptCopy)->outcome, OfferRecord::Outcome::kInstalled);
    EXPECT_EQ(ReadOfferRecord(files, kShellKeptCopy)->outcome, OfferRecord::Outcome::kInstalled);
    // The window counted the delta's bytes.
    const std::string size = std::to_string(Size(folder / "kv32.upd.from-1000"));
    EXPECT_TRUE(Has(progress.log, "strip:  Receiving bytes " + size + " of " + size))
        << ::testing::PrintToString(progress.log);
    EXPECT_EQ(log.Text().find("passed over"), std::string::npos) << log.Text();
    // The full packages never moved.
    EXPECT_EQ(log.Text().find("kv32.upd: "), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("_shell.upd: "), std::string::npos) << log.Text();
    for (const std::string& kept : {kKeptCopy, kShellKeptCopy}) {
      EXPECT_FALSE(files.Exists(kept + ".delta"));
      EXPECT_FALSE(files.Exists(kept + ".download"));
    }
  }

  static void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Read(const std::filesystem::path& path) {
    return testing::ReadWholeFile(path.string());
  }
  static std::int64_t Size(const std::filesystem::path& path) {
    return static_cast<std::int64_t>(std::filesystem::file_size(path));
  }

  const std::string old_client = ProgramBytes(700'000, 11);
  const std::string new_client = Fixed(old_client);
  const std::string old_shell = ProgramBytes(90'000, 12);
  const std::string new_shell = Fixed(old_shell);
  TempDriveFileSystem files;
  // Declared after files, whose Root it uses.
  std::filesystem::path publish = files.Root() / "publish";
  SharedState state;
  FakeProgressWindow progress;
  FakeMessageBoxes boxes;
  FakeMessagePump pump;
  FakeComponentHost host;
  OpensslCrypto crypto;
  FakeMainModule main_module;
  UpdateSettings settings;
  ZlibFileComponent zlib{files};
  ZstdPatchComponent patcher{files};
  FakeRunLog log;
};

TEST_F(DeltaFromRealServersTest, BothFilesComeThroughDeltasFromVsftpdAndBrokenOnesFallBack) {
  const std::filesystem::path root = files.Root() / "ftp";
  // The same remote path the installer asks the FTP server for.
  const std::filesystem::path upd = root / "207033/html/upd";
  PublishInto(upd);
  CurlFtpComponent ftp{files};
  FtpNotifications handlers{progress, boxes, pump, state, host};
  ftp.SetEvents(&handlers);
  host.ftp = &ftp;
  host.zlib = &zlib;
  FakeCredentials credentials;
  settings.server_host = "127.0.0.1";
  settings.ftp_user = "anonymous";
  {
    // Inside a block, so the server is stopped once the run ends.
    VsftpdTestServer server(root.string(), "off");
    settings.ftp_port = static_cast<std::uint16_t>(server.Port());
    UpdateInstaller installer({state, progress, boxes, pump, host, files, crypto, credentials,
                               main_module, log, nullptr, &patcher},
                              settings);
    installer.InstallUpdates();
  }
  ExpectBothInstalledThroughDeltas(upd);

  // Back at release 1000: the client's delta is now another one's, the
  // shell's is missing; both fall back to their full packages.
  files.WriteText(kClient, old_client);
  files.WriteText(kShell, old_shell);
  PackFile((publish / "kv32-v1.exe").string(), "kv32.exe", PublisherKeys().private_pem,
           files.HostPath(kKeptCopy), 1000, true);
  PackFile((publish / "shell-v1").string(), "_shell", PublisherKeys().private_pem,
           files.HostPath(kShellKeptCopy), 1000, true);
  // The new client delta is signed by a stranger, so it fails the publisher check.
  MakeDelta(files.HostPath(kKeptCopy), (publish / "kv32-v2.exe").string(), "kv32.exe",
            StrangerKeys().private_pem, (upd / "kv32.upd.from-1000").string(), 2000);
  // With the shell's delta gone, its look finds "none".
  std::filesystem::remove(upd / "_shell.upd.from-1000");
  log.lines.clear();
  {
    VsftpdTestServer server(root.string(), "off");
    settings.ftp_port = static_cast<std::uint16_t>(server.Port());
    UpdateInstaller installer({state, progress, boxes, pump, host, files, crypto, credentials,
                               main_module, log, nullptr, &patcher},
                              settings);
    installer.InstallUpdates();
  }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_TRUE(files.ReadText(kShell) == new_shell);
  EXPECT_TRUE(files.ReadText(kKeptCopy) == Read(upd / "kv32.upd"));
  EXPECT_TRUE(files.ReadText(kShellKeptCopy) == Read(upd / "_shell.upd"));
  EXPECT_NE(log.Text().find("kv32.upd.from-1000 passed over, the full package follows: the "
                            "delta is not the publisher's"),
            std::string::npos)
      << log.Text();
  EXPECT_NE(log.Text().find("_shell.upd.from-1000 passed over, the full package follows: none"),
            std::string::npos)
      << log.Text();
}

TEST_F(DeltaFromRealServersTest, BothFilesComeThroughDeltasFromNginxAndBrokenOnesFallBack) {
  testing::HttpsNginx server{""};
  const std::filesystem::path upd = server.Root() / "upd";
  PublishInto(upd);
  CurlInternet internet;
  InternetFile internet_file{internet, files, pump};
  host.internet_file = &internet_file;
  host.zlib = &zlib;
  FakeCredentials credentials;
  settings.package_url = server.HttpsUrl("/upd/");
  settings.package_ca_file = server.Ca();
  const auto install = [&] {
    UpdateInstaller installer({state, progress, boxes, pump, host, files, crypto, credentials,
                               main_module, log, nullptr, &patcher},
                              settings);
    installer.InstallUpdates();
  };
  install();
  ExpectBothInstalledThroughDeltas(upd);

  // Back at release 1000 with the installed client changed here and the
  // shell's delta cut short on the server: both come whole.
  files.WriteText(kClient, old_client + "changed here");
  files.WriteText(kShell, old_shell);
  PackFile((publish / "kv32-v1.exe").string(), "kv32.exe", PublisherKeys().private_pem,
           files.HostPath(kKeptCopy), 1000, true);
  PackFile((publish / "shell-v1").string(), "_shell", PublisherKeys().private_pem,
           files.HostPath(kShellKeptCopy), 1000, true);
  const std::string shell_delta = Read(upd / "_shell.upd.from-1000");
  // The shell's delta loses its last 20 bytes, so the patch does not apply.
  Write(upd / "_shell.upd.from-1000", shell_delta.substr(0, shell_delta.size() - 20));
  log.lines.clear();
  install();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_TRUE(files.ReadText(kShell) == new_shell);
  EXPECT_TRUE(files.ReadText(kKeptCopy) == Read(upd / "kv32.upd"));
  EXPECT_TRUE(files.ReadText(kShellKeptCopy) == Read(upd / "_shell.upd"));
  EXPECT_NE(log.Text().find("not the one the delta starts from"), std::string::npos)
      << log.Text();
  EXPECT_NE(log.Text().find("_shell.upd.from-1000 passed over, the full package follows: it "
                            "does not apply (error 62"),
            std::string::npos)
      << log.Text();

  // A server without deltas answers 404: the full package, silently.
  std::filesystem::remove(upd / "kv32.upd.from-1000");
  files.WriteText(kClient, old_client);
  PackFile((publish / "kv32-v1.exe").string(), "kv32.exe", PublisherKeys().private_pem,
           files.HostPath(kKeptCopy), 1000, true);
  // Only the client is flagged this time.
  state.need_shell_update = false;
  log.lines.clear();
  install();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_NE(log.Text().find("kv32.upd.from-1000 passed over, the full package follows: none"),
            std::string::npos)
      << log.Text();
}

}  // namespace
}  // namespace kv
