// Whole installations over the web road with real parts: nginx over HTTPS
// with a private authority, libcurl, tinyproxy, zlib, OpenSSL and signed
// packages.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_component_host.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_progress_window.h"
#include "httpfile/internet_file.h"
#include "launcher/http_package_transport.h"
#include "launcher/install_updates.h"
#include "platform/curl/curl_internet.h"
#include "platform/netrc/netrc_credentials.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/zlib/zlib_file_component.h"
#include "support/https_test_servers.h"
#include "support/publisher_keys.h"
#include "support/temp_drive_file_system.h"
#include "tools/package_writer.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;
using testing::HttpsNginx;

// Client paths on the installer's drive, in its backslash form. A package transfer lands in
// kClientDownload before it becomes kClientPackage, and
// HttpPackageTransport::ValidatorPath(kClientDownload) names the file that keeps the validator
// beside it.
const std::string kFolder = "c:\\program files\\korvandel";
const std::string kClient = kFolder + "\\kv32.exe";
const std::string kShell = kFolder + "\\_shell";
const std::string kClientPackage = kFolder + "\\kv32.upd";
const std::string kClientDownload = kClientPackage + ".download";

// The fixed seed makes every run produce the same bytes. Each byte takes one draw, or two when the
// first draw is a multiple of 7, so about one byte in seven is random and the rest are 'k'.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() % 7 == 0 ? random() & 0xff : 'k');
  return out;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The earlier value is kept only when the variable was set, so the destructor can tell "restore"
  // from "remove".
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // If the variable was absent before the scope, it is unset again rather than left holding an
  // empty value.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // The name is not copied, so the string it points at must outlive the object; the tests pass
  // string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The progress window, asking for a cancel once a transfer passed a count.
class CancellingProgress : public FakeProgressWindow {
 public:
  explicit CancellingProgress(SharedState& state) : state_(state) {}
  // The text goes to the fake first, so progress.log still records the line that triggers the
  // cancel. rfind at position 0 is a prefix test. stoll reads only the leading count, so "
  // Receiving bytes 200000 of 600000" with cancel_after 200000 raises cancel_transfer.
  void SetTransferText(const std::string& text) override {
    FakeProgressWindow::SetTransferText(text);
    constexpr std::string_view kReceiving = " Receiving bytes ";
    if (cancel_after < 0 || text.rfind(kReceiving, 0) != 0) return;
    if (std::stoll(text.substr(kReceiving.size())) >= cancel_after) state_.cancel_transfer = true;
  }
  // -1 turns the cancel off; any other value is a byte count to stop at.
  long long cancel_after = -1;

 private:
  SharedState& state_;
};

// nginx's access lines for one package: "port status "range" "if-range" sent uri".
Strings LinesFor(const std::string& log, const std::string& name) {
  // A plain substring match, so ".upd" picks up the lines of every package, deltas included.
  Strings lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(name) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

class InstallOverHttpsTest : public ::testing::Test {
 protected:
  // A slowed copy of the folder, to cut a transfer in its middle, and two
  // redirects: to another host name over https, and down to plain http.
  static constexpr const char* kLocations =
      "    location /slow/ { alias {root}/; limit_rate 400k; }\n"
      "    location /moved/ { rewrite ^/moved/(.*)$ https://localhost:{tls}/upd/$1 redirect; }\n"
      "    location /down/ { rewrite ^/down/(.*)$ http://127.0.0.1:{plain}/upd/$1 redirect; }\n"
      "    location /private/ { alias {root}/; auth_basic kv; auth_basic_user_file {dir}/users; }\n";

  // Installs version 1 of both files on the drive and publishes signed packages on the server
  // before any run. Both updates are flagged, so each run fetches both over HTTPS, checked against
  // the private authority's bundle.
  void SetUp() override {
    std::filesystem::create_directories(server.Root() / "upd");
    files.MakeFolder(kFolder);
    files.WriteText(kClient, "client version 1");
    files.WriteText(kShell, "shell version 1");
    Publish("kv32.exe", new_client, "kv32.upd");
    Publish("_shell", new_shell, "_shell.upd");
    state.client_exe_path = kClient;
    state.need_main_update = state.need_shell_update = true;
    host.internet_file = &internet_file;
    host.zlib = &zlib;
    settings.publisher_key = PublisherKeys().public_pem;
    settings.package_url = server.HttpsUrl("/upd/");
    settings.package_ca_file = server.Ca();
  }

  // The source is written under the drive's host root and signed with the publisher's private key
  // into the server folder. ++release numbers the packages 1001 and 1002, one per call.
  void Publish(const std::string& target_name, const std::string& content,
               const std::string& package) {
    const std::string source = (files.Root() / ("source-" + package)).string();
    std::ofstream(source, std::ios::binary) << content;
    PackFile(source, target_name, PublisherKeys().private_pem, ServerFile(package), ++release);
  }
  std::string ServerFile(const std::string& package) const {
    return (server.Root() / "upd" / package).string();
  }
  std::string ReadServerFile(const std::string& package) const {
    return testing::ReadWholeFile(ServerFile(package));
  }

  // The prompt list and the cancel flag are reset, so a second Install in the same test starts
  // clean and is not cancelled by the flag the first run left. A new installer is built for every
  // run.
  void Install() {
    boxes.shown.clear();
    state.cancel_transfer = false;
    UpdateInstaller installer(
        {state, progress, boxes, pump, host, files, crypto, credentials, main_module}, settings);
    installer.InstallUpdates();
  }

  HttpsNginx server{kLocations};
  // Fixed seeds let the expectations compare the installed files with these exact bytes.
  const std::string new_client = RandomBytes(600000, 1);
  const std::string new_shell = RandomBytes(90000, 2);
  TempDriveFileSystem files;
  SharedState state;
  // Built after state, which it holds by reference; members are built in declaration order.
  CancellingProgress progress{state};
  FakeMessageBoxes boxes;
  FakeMessagePump pump;
  CurlInternet internet;
  // Relies on internet, files and pump, which are declared above it.
  InternetFile internet_file{internet, files, pump};
  ZlibFileComponent zlib{files};
  FakeComponentHost host;
  OpensslCrypto crypto;
  std::string netrc = (files.Root() / "netrc").string();
  // netrc must be declared before credentials, which is built from it.
  NetrcCredentials credentials{netrc};
  FakeMainModule main_module;
  UpdateSettings settings;
  // Each Publish increments this before use, so the first package is release 1001.
  std::uint64_t release = 1000;
};

TEST_F(InstallOverHttpsTest, BothPackagesArriveOverHttpsFromTheTrustedAuthority) {
  Install();
  // gtest evaluates the streamed message only on failure, so front() is never reached on an empty
  // list.
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_TRUE(files.ReadText(kShell) == new_shell);
  EXPECT_TRUE(files.ReadText(kClientPackage) == ReadServerFile("kv32.upd"));
  const std::string size = std::to_string(ReadServerFile("kv32.upd").size());
  // The last transfer line names the whole package size twice, so the count reached the end.
  EXPECT_NE(std::find(progress.log.begin(), progress.log.end(),
                      "strip:  Receiving bytes " + size + " of " + size),
            progress.log.end());
  EXPECT_EQ(progress.strip, kShell + " has been updated.");
  // A finished transfer leaves no validator behind.
  EXPECT_FALSE(files.Exists(HttpPackageTransport::ValidatorPath(kClientDownload)));
}

TEST_F(InstallOverHttpsTest, ServerNotVouchedForByTheBundleIsNeverRead) {
  // The system's store does not know the private authority, and a bundle
  // of another authority does not either.
  testing::PrivateAuthority other(files.Root() / "other-authority");
  // An empty bundle leaves the system store in charge. Each failing run shows one prompt per
  // package: two.
  for (const std::string& bundle : {std::string(), other.Ca()}) {
    settings.package_ca_file = bundle;
    Install();
    EXPECT_EQ(boxes.Prompts(), Strings(2, "Unable to update software.")) << bundle;
    EXPECT_TRUE(files.ReadText(kClient) == "client version 1");
    EXPECT_TRUE(files.ReadText(kShell) == "shell version 1");
  }
  // With the handshake refused, no request for a package reaches nginx's access log at all.
  EXPECT_TRUE(LinesFor(server.AccessLog(), ".upd").empty()) << server.AccessLog();
}

TEST_F(InstallOverHttpsTest, SystemProxyCarriesTheTransfers) {
  // Skipped rather than failed when tinyproxy is not on the machine.
  if (!testing::ForwardProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
  testing::ForwardProxy proxy;
  const ScopedEnv https_proxy("https_proxy", proxy.Address());
  const ScopedEnv no_proxy("no_proxy", "");
  const ScopedEnv no_proxy_upper("NO_PROXY", "");
  Install();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_TRUE(files.ReadText(kShell) == new_shell);
  // A CONNECT to the TLS port shows the HTTPS transfer was tunnelled through the proxy.
  EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(server.TlsPort())),
            std::string::npos)
      << proxy.Log();
}

// The first run is cut at a third of the package and must keep the partial download and its
// validator. The second run must ask only for the rest, conditioned on that validator.
TEST_F(InstallOverHttpsTest, CutTransferIsContinuedWithTheValidatorOfItsFirstAnswer) {
  state.need_shell_update = false;
  settings.package_url = server.HttpsUrl("/slow/upd/");
  const std::string package = ReadServerFile("kv32.upd");
  // For example, a 90000-byte package cancels once the count reaches 30000.
  progress.cancel_after = static_cast<long long>(package.size() / 3);
  Install();
  EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."});
  const std::int64_t kept = *files.FileLength(kClientDownload);
  ASSERT_GT(kept, 0);
  ASSERT_LT(kept, static_cast<std::int64_t>(package.size()));
  EXPECT_TRUE(files.ReadText(kClient) == "client version 1");
  EXPECT_FALSE(files.ReadText(HttpPackageTransport::ValidatorPath(kClientDownload)).empty());

  server.ClearAccessLog();
  progress.cancel_after = -1;
  Install();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_TRUE(files.ReadText(kClientPackage) == package);
  // nginx may write the line after the run returns, so the test waits until it shows.
  const std::string log = server.AccessLogOnceItShows(" 206 ");
  // The rest only, and only if the server's file is still the same.
  const Strings rests = LinesFor(log, " 206 ");
  ASSERT_EQ(rests.size(), 1u) << log;
  const std::string& rest = rests.front();
  // In nginx's log a double quote is escaped as \x22, so If-Range carries the quoted validator of
  // the first answer.
  EXPECT_NE(rest.find(" 206 \"bytes=" + std::to_string(kept) + "-\" \"\\x22"),
            std::string::npos)
      << log;
  // A 200 with neither Range nor If-Range for the full size would mean the package was fetched
  // from the start again.
  EXPECT_EQ(log.find(" 200 \"-\" \"-\" " + std::to_string(package.size()) + " "), std::string::npos)
      << "the whole file never came again: " << log;
  // The bytes sent must be the rest only: with 90000 bytes and 30000 kept, " 60000 ".
  EXPECT_NE(rest.find(" " + std::to_string(package.size() - kept) + " "), std::string::npos)
      << rest;
}

TEST_F(InstallOverHttpsTest, FileReplacedBetweenTheRunsIsNeverSpliced) {
  state.need_shell_update = false;
  settings.package_url = server.HttpsUrl("/slow/upd/");
  const std::string package = ReadServerFile("kv32.upd");
  progress.cancel_after = static_cast<long long>(package.size() / 3);
  Install();
  const std::int64_t kept = *files.FileLength(kClientDownload);
  ASSERT_GT(kept, 0);
  ASSERT_LT(kept, static_cast<std::int64_t>(package.size()));

  // The same signed front with another body (a damaged upload): only the
  // validator tells the two apart, so a splice would pass every check
  // before the unpack.
  std::string replaced = package;
  // XOR leaves the size unchanged and touches only the second half, so the signed front still
  // matches.
  for (std::size_t at = replaced.size() / 2; at < replaced.size(); ++at) replaced[at] ^= 0x5a;
  testing::WriteWholeFile(ServerFile("kv32.upd"), replaced);
  // nginx builds its ETag from modification time and size. With the size unchanged, moving the
  // time by an hour is what changes the validator.
  std::filesystem::last_write_time(
      ServerFile("kv32.upd"),
      std::filesystem::last_write_time(ServerFile("kv32.upd")) + std::chrono::hours(1));
  server.ClearAccessLog();
  progress.cancel_after = -1;
  Install();
  // A full answer with no Range and no If-Range, sized as the replaced file.
  const std::string whole = " 200 \"-\" \"-\" " + std::to_string(replaced.size()) + " ";
  const std::string log = server.AccessLogOnceItShows(whole);
  // Lines of cut requests are written when nginx notices the cut, so
  // their order says nothing.
  EXPECT_NE(log.find(" 200 \"bytes=" + std::to_string(kept) + "-\""), std::string::npos)
      << "the continuation was asked and refused: " << log;
  // The server answered the conditional request with the whole new file instead of a 206.
  EXPECT_NE(log.find(whole), std::string::npos) << "the whole file came again: " << log;
  EXPECT_EQ(log.find(" 206 "), std::string::npos) << "nothing spliced: " << log;
  // The replaced body fails later and is reported once; the old client stays.
  EXPECT_EQ(boxes.Prompts(), Strings{"Unable to update software."}) << "the damaged file";
  EXPECT_TRUE(files.ReadText(kClient) == "client version 1");
  // The refused partial download is not kept for a later run.
  EXPECT_FALSE(files.Exists(kClientDownload));
}

TEST_F(InstallOverHttpsTest, ServerAskingForAnAccountGetsTheNetrcEntryOnlyAfterAsking) {
  // "fleet" with the password "s3cret".
  testing::WriteWholeFile(server.Dir() / "users", "fleet:$apr1$ogTTMERw$Df82OYPaRk1TMFLL.l6AE/\n");
  settings.package_url = server.HttpsUrl("/private/upd/");
  const struct {
    const char* name;
    const char* netrc;  // nullptr: none
    mode_t mode;
    bool installed;
  } cases[] = {
      {"no entry", nullptr, 0600, false},
      {"entry readable by others", "machine 127.0.0.1 login fleet password s3cret\n", 0644, false},
      {"wrong password", "machine 127.0.0.1 login fleet password guess\n", 0600, false},
      {"private entry", "machine 127.0.0.1 login fleet password s3cret\n", 0600, true},
  };
  // The netrc is removed before every case, so an earlier case's entry cannot carry over.
  for (const auto& c : cases) {
    std::filesystem::remove(netrc);
    if (c.netrc != nullptr) {
      testing::WriteWholeFile(netrc, c.netrc);
      ::chmod(netrc.c_str(), c.mode);
    }
    server.ClearAccessLog();
    Install();
    EXPECT_EQ(boxes.shown.empty(), c.installed) << c.name;
    EXPECT_EQ(files.ReadText(kClient) == new_client, c.installed) << c.name;
    // In the successful case the authenticated line may appear late, so the test waits for it.
    const Strings lines =
        LinesFor(c.installed ? server.AccessLogOnceItShows(" fleet\n") : server.AccessLog(), "kv32.upd");
    ASSERT_FALSE(lines.empty()) << c.name;
    // The first request is always sent without credentials and must be refused with 401.
    EXPECT_NE(lines.front().find(" 401 "), std::string::npos)
        << c.name << ": the first request goes without the account: " << lines.front();
    // The log's last field is the user, "-" when none was sent.
    EXPECT_EQ(lines.front().substr(lines.front().size() - 2), " -") << c.name << ": " << lines.front();
    if (c.installed) {
      // Only after the 401 does the netrc account go out, and only from a private file with the
      // right password.
      EXPECT_EQ(lines.back().substr(lines.back().size() - 6), " fleet") << lines.back();
    }
  }
}

TEST_F(InstallOverHttpsTest, RedirectIsFollowedToAnotherHttpsHostButNeverDownToHttp) {
  // /moved/ redirects to localhost, another host name, still over HTTPS.
  settings.package_url = server.HttpsUrl("/moved/");
  Install();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.Prompts().front();
  EXPECT_TRUE(files.ReadText(kClient) == new_client);
  EXPECT_TRUE(files.ReadText(kShell) == new_shell);

  files.WriteText(kClient, "client version 1");
  // The kept package is deleted, so the second run cannot rest on the copy the first run kept.
  files.Delete(kClientPackage);
  server.ClearAccessLog();
  settings.package_url = server.HttpsUrl("/down/");
  Install();
  // Refusing the downgrade fails both packages: two prompts.
  EXPECT_EQ(boxes.Prompts(), Strings(2, "Unable to update software."));
  EXPECT_TRUE(files.ReadText(kClient) == "client version 1");
  for (const std::string& line : LinesFor(server.AccessLog(), ".upd")) {
    // Each log line starts with the port that served it. Every package line must show the TLS
    // port, so no request reached the plain listener.
    EXPECT_NE(line.rfind(std::to_string(server.TlsPort()), 0), std::string::npos)
        << "nothing asked over plain http: " << line;
  }
}

}  // namespace
}  // namespace kv
