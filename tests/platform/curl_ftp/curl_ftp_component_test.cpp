/*
 * Runs CurlFtpComponent against a local FTP test server, a hostile one, and vsftpd with and
 * without TLS. The fixture builds a temporary drive holding the server's tree and the local
 * download folder, and places 700000 random bytes as kv32.upd. It registers the events recorder,
 * then sets timeout and transfer type before any Connect. It also implements FtpClientHarness, so
 * shared contract checks can drive this backend. Tests call Connect first and then GetFile,
 * ResumeFile or ReadRemoteStart in the same session, checking result codes, local file contents
 * and recorded notifications.
 */
#include "platform/curl_ftp/curl_ftp_component.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/dead_hosts.h"
#include "support/ftp_client_contract.h"
#include "support/ftp_test_server.h"
#include "support/temp_drive_file_system.h"

namespace kv {
namespace {

using testing::RecordedFtpEvents;
using testing::SilentListener;

// Inherits the test base and the harness. The overrides below give shared checks the component,
// events, a server factory and access to local and remote files.
class CurlFtpComponentTest : public ::testing::Test, public testing::FtpClientHarness {
 protected:
  // Remote paths "/207033/html/upd/..." map onto this folder under the server root; the local
  // folder is made through the temporary drive file system.
  void SetUp() override {
    server_root = (files.Root() / "server").string();
    std::filesystem::create_directories(server_root + "/207033/html/upd");
    files.MakeFolder("c:\\program files\\korvandel");
    PutOnServer("kv32.upd", content);
    // The recorder is set before any Connect, so notifications from the first connection are
    // captured too.
    ftp.SetEvents(&events);
    ftp.SetTimeout(30);
    ftp.SetTransferType(2);
  }
  // Connect takes the port as a signed 16-bit value, so every call site routes the port through
  // this cast.
  std::int16_t Port(int port) const { return static_cast<std::int16_t>(port); }
  // The default password is the one the test servers accept; the wrong-password test shows another
  // one fails.
  std::int32_t ConnectTo(const FtpTestServer& server, const std::string& password = "letmein") {
    return ftp.Connect("127.0.0.1", Port(server.Port()), "kvupdate", password);
  }

  // The shared checks' view of this backend.
  FtpComponent& Ftp() override { return ftp; }
  RecordedFtpEvents& Events() override { return events; }
  // The server's type is hidden behind shared_ptr<void> for the shared checks. It keeps running
  // while that pointer lives.
  std::shared_ptr<void> Serve(const testing::FtpServeOptions& serve) override {
    FtpTestServer::Options options(server_root);
    options.refuse_rest = serve.refuse_rest;
    options.cut_after = serve.cut_after;
    // The server writes a log only when a check asks for one.
    if (serve.log) options.log = log_path;
    return std::make_shared<FtpTestServer>(options);
  }
  // The cast assumes the pointer came from Serve, which always makes an FtpTestServer.
  int ServerPort(const std::shared_ptr<void>& server) override {
    return static_cast<FtpTestServer*>(server.get())->Port();
  }
  void PutOnServer(const std::string& name, const std::string& bytes) override {
    // Writes in binary into the folder served as "/207033/html/upd/". An existing file of that
    // name is replaced.
    std::ofstream(server_root + "/207033/html/upd/" + name, std::ios::binary) << bytes;
  }
  std::string Local(const std::string& name) override {
    return "c:\\program files\\korvandel\\" + name;
  }
  std::string ReadLocal(const std::string& name) override { return files.ReadText(Local(name)); }
  void WriteLocal(const std::string& name, const std::string& bytes) override {
    files.WriteText(Local(name), bytes);
  }
  bool LocalExists(const std::string& name) override { return files.Exists(Local(name)); }
  // Reads the whole log into one string; a missing log gives an empty string.
  std::string ServerLog() override {
    std::ifstream in(log_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void ClearServerLog() override { std::filesystem::remove(log_path); }

  // Declaration order matters: files must come before log_path and ftp, which use it while they
  // are initialised.
  const std::string kLocal = "c:\\program files\\korvandel\\kv32.upd";
  const std::string content = testing::RandomFtpBytes(700000);
  TempDriveFileSystem files;
  std::string server_root;
  const std::string log_path = (files.Root() / "server.log").string();
  RecordedFtpEvents events;
  CurlFtpComponent ftp{files};
};

TEST_F(CurlFtpComponentTest, CopiesTheFileByteForByteWithProgressUpTo100) {
  testing::CheckCopiesByteForByteWithProgress(*this, content);
}

// One connection serves later GetFile calls; after Disconnect a GetFile fails with no session.
TEST_F(CurlFtpComponentTest, OneSessionServesGetFileAfterConnect) {
  FtpTestServer server(server_root);
  ASSERT_EQ(ConnectTo(server), 0);
  // Placed after Connect to show the file is looked up at GetFile time, not at login.
  PutOnServer("_shell.upd", "shell");
  ASSERT_EQ(ftp.GetFile("c:\\program files\\korvandel\\_shell.upd", "/207033/html/upd/_shell.upd"),
            0);
  EXPECT_EQ(files.ReadText("c:\\program files\\korvandel\\_shell.upd"), "shell");
  ftp.Disconnect();
  EXPECT_NE(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), 0) << "no session after disconnect";
}

// A refused login gives a nonzero result but raises no error notification; nothing is written
// locally afterwards.
TEST_F(CurlFtpComponentTest, WrongPasswordFailsConnectWithoutAnErrorNotification) {
  FtpTestServer server(server_root);
  EXPECT_NE(ConnectTo(server, "wrong"), 0);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_NE(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), 0);
  EXPECT_FALSE(files.Exists(kLocal));
}

// A missing remote file leaves the existing local file as it was. A missing local folder also
// fails. Neither raises an error notification, and the connection still fetches afterwards.
TEST_F(CurlFtpComponentTest, FailedGetFileKeepsTheLocalCopyOrReportsTheMissingFolder) {
  FtpTestServer server(server_root);
  files.WriteText(kLocal, "old package");
  ASSERT_EQ(ConnectTo(server), 0);
  EXPECT_NE(ftp.GetFile(kLocal, "/207033/html/upd/missing.upd"), 0);
  EXPECT_EQ(files.ReadText(kLocal), "old package");
  EXPECT_NE(ftp.GetFile("c:\\no such folder\\kv32.upd", "/207033/html/upd/kv32.upd"), 0);
  EXPECT_TRUE(events.errors.empty());
  // The session survives both failures.
  EXPECT_EQ(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), 0);
}

// A zero-byte remote file succeeds and truncates the old local content to nothing.
TEST_F(CurlFtpComponentTest, EmptyRemoteFileEmptiesTheLocalFile) {
  FtpTestServer server(server_root);
  PutOnServer("empty.upd", "");
  files.WriteText(kLocal, "old package");
  ASSERT_EQ(ConnectTo(server), 0);
  EXPECT_EQ(ftp.GetFile(kLocal, "/207033/html/upd/empty.upd"), 0);
  EXPECT_EQ(files.ReadText(kLocal), "");
}

// At 20 MiB the transfer is still running at the first progress notification, where Cancel is
// called. Exactly one progress and one cancel notification follow, and no error.
TEST_F(CurlFtpComponentTest, CancelFromAProgressNotificationStopsTheTransfer) {
  PutOnServer("kv32.upd", testing::RandomFtpBytes(20 * 1024 * 1024));
  FtpTestServer server(server_root);
  events.on_progress = [this] { ftp.Cancel(); };
  ASSERT_EQ(ConnectTo(server), 0);
  EXPECT_NE(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), 0);
  EXPECT_EQ(events.cancelled, 1);
  EXPECT_EQ(events.progress.size(), 1u);
  EXPECT_TRUE(events.errors.empty());
}

TEST_F(CurlFtpComponentTest, ConnectionFailuresRaiseSocketErrorNotifications) {
  {
    // The listener never answers, so with a one-second timeout Connect must fail well under five
    // seconds.
    SilentListener silent;
    ftp.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(ftp.Connect("127.0.0.1", Port(silent.Port()), "kvupdate", "letmein"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  // The port is taken and then closed, so nothing listens there and the connection is refused.
  SilentListener closed;
  const std::uint16_t closed_port = closed.Port();
  closed.Close();
  EXPECT_NE(ftp.Connect("127.0.0.1", Port(closed_port), "kvupdate", "letmein"), 0);
  // One error notification per failure, in order: the timeout code first, then the refusal code.
  EXPECT_EQ(events.errors, (std::vector<std::int32_t>{10060, 10061}));
}

// ---------------------------------------------------------------------------
// Bounds: what the local file may hold, how slow a server may be.

using Clock = std::chrono::steady_clock;

class CurlFtpBoundsTest : public CurlFtpComponentTest {
 protected:
  // Each mode names a way the hostile server misbehaves when serving the tree under server_root.
  std::unique_ptr<HostileFtpServer> Hostile(const std::string& mode) {
    HostileFtpServer::Options options;
    options.root = server_root;
    options.mode = mode;
    if (mode == "trickle") options.head = 0;  // a trickle from the first byte
    return std::make_unique<HostileFtpServer>(options);
  }
  std::int64_t LocalSize() { return static_cast<std::int64_t>(ReadLocal("kv32.upd").size()); }
  // A transfer that a missing guard would let run for ever is cancelled
  // at this deadline instead, so the test fails rather than hangs.
  void CancelAfter(std::chrono::seconds limit) {
    // The deadline is fixed once, and each idle notification compares against it, so a hung
    // transfer is cancelled.
    const auto deadline = Clock::now() + limit;
    events.on_idle = [this, deadline] {
      if (Clock::now() > deadline) ftp.Cancel();
    };
  }
};

TEST_F(CurlFtpBoundsTest, EndlessDataWithoutSizeStopsAtTheLimit) {
  const auto server = Hostile("endless");
  const std::int64_t limit = 1000000;
  ftp.SetTransferLimit(limit);
  // Without the limit the stream would fill the disk: the test ends it
  // itself well before.
  events.on_progress = [this, limit] {
    // A safety stop at three times the limit. The final check that nothing was cancelled shows the
    // limit, not this stop, ended each transfer.
    if (events.progress.back().received > 3 * limit) ftp.Cancel();
  };
  CancelAfter(std::chrono::seconds(60));
  ASSERT_EQ(ConnectTo(*server), 0);
  // Fetched whole, continued from a kept part, and a kept part already
  // past the limit (left as it is: the caller decides).
  const struct {
    std::int64_t offset;
    std::int64_t size_after;
  } cases[] = {{0, limit}, {500000, limit}, {limit + 5, limit + 5}};
  for (const auto& c : cases) {
    // The local file gets the first offset bytes of content, padded with zero bytes past 700000.
    // For offset 1000005 that is 700000 content bytes plus 300005 zeros.
    WriteLocal("kv32.upd", content.substr(0, static_cast<std::size_t>(c.offset)) +
                               std::string(c.offset > 700000 ? c.offset - 700000 : 0, '\0'));
    const auto result = c.offset == 0 ? ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd")
                                      : ftp.ResumeFile(kLocal, "/207033/html/upd/kv32.upd",
                                                       c.offset);
    EXPECT_EQ(result, kFtpTransferTooLong) << c.offset;
    EXPECT_EQ(LocalSize(), c.size_after) << c.offset;
  }
  // After the last case the file still begins with the 700000 content bytes.
  EXPECT_EQ(ReadLocal("kv32.upd").substr(0, content.size()), content);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_EQ(events.cancelled, 0);
}

// Limit table: -1 lets the whole 700000 bytes through; a limit of exactly 700000 succeeds. A limit
// of 699999 gives kFtpTransferTooLong and leaves 699999 bytes on disk.
TEST_F(CurlFtpBoundsTest, AFileOfExactlyTheLimitArrivesAndOneByteMoreDoesNot) {
  FtpTestServer server(server_root);
  ASSERT_EQ(ConnectTo(server), 0);
  const auto size = static_cast<std::int64_t>(content.size());
  const struct {
    std::int64_t limit;
    std::int32_t result;
    std::int64_t kept;
  } cases[] = {{-1, 0, size}, {size, 0, size}, {size - 1, kFtpTransferTooLong, size - 1}};
  for (const auto& c : cases) {
    ftp.SetTransferLimit(c.limit);
    EXPECT_EQ(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), c.result) << c.limit;
    EXPECT_EQ(LocalSize(), c.kept) << c.limit;
  }
}

// The trickle server sends from its first byte, below the floor set on the next line.
TEST_F(CurlFtpBoundsTest, ATrickleEndsAsTooSlowAfterTheWindowWithATimeOutError) {
  const auto server = Hostile("trickle");
  ftp.SetRateFloor({100, 2});
  CancelAfter(std::chrono::seconds(60));
  ASSERT_EQ(ConnectTo(*server), 0);
  const auto start = Clock::now();
  // Too slow is its own result, not a cancel; the result comes no sooner than two seconds after
  // the start.
  EXPECT_EQ(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), kFtpTooSlow);
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(2)) << "the window passes first";
  // The error notification for too slow uses the same code and text as a connection timeout.
  EXPECT_EQ(events.errors, std::vector<std::int32_t>{10060});
  EXPECT_EQ(events.descriptions, std::vector<std::string>{"Connection timed out"});
  EXPECT_EQ(events.cancelled, 0);
  // What came is kept for a later continuation.
  EXPECT_EQ(ReadLocal("kv32.upd"), content.substr(0, ReadLocal("kv32.upd").size()));
  // The program could turn its loop while it waited.
  EXPECT_GE(events.idle, 4);
}

// Without a rate floor, the two-second timeout alone ends a transfer that stops after its first
// 1000 bytes. It still reports kFtpTooSlow and keeps those bytes.
TEST_F(CurlFtpBoundsTest, AStallWithoutAFloorEndsAfterTheTimeOut) {
  const auto server = Hostile("stall");
  ftp.SetTimeout(2);
  CancelAfter(std::chrono::seconds(60));
  ASSERT_EQ(ConnectTo(*server), 0);
  EXPECT_EQ(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), kFtpTooSlow);
  EXPECT_EQ(events.errors, std::vector<std::int32_t>{10060});
  EXPECT_EQ(ReadLocal("kv32.upd"), content.substr(0, 1000));
}

// Cancel is called from the third idle notification while no data arrives. The transfer must end
// as kFtpCancelled within five seconds, with one cancel notification and the first 1000 bytes
// kept.
TEST_F(CurlFtpBoundsTest, CancelDuringAStallEndsTheTransferAtTheNextTick) {
  const auto server = Hostile("stall");
  ASSERT_EQ(ConnectTo(*server), 0);
  Clock::time_point asked;
  events.on_idle = [&] {
    if (events.idle == 3) {
      asked = Clock::now();
      ftp.Cancel();
    }
  };
  EXPECT_EQ(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), kFtpCancelled);
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5));
  EXPECT_EQ(events.cancelled, 1);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_EQ(ReadLocal("kv32.upd"), content.substr(0, 1000));
}

// ReadRemoteStart asks for the first 778 bytes into a string. On too slow the old "stale" text is
// cleared, not left.
TEST_F(CurlFtpBoundsTest, ALookAtATrickledFileEndsOnTheFloorOrACancelWithoutNotifications) {
  const auto server = Hostile("trickle");
  ftp.SetRateFloor({100, 2});
  CancelAfter(std::chrono::seconds(60));
  ASSERT_EQ(ConnectTo(*server), 0);
  std::string bytes = "stale";
  EXPECT_EQ(ftp.ReadRemoteStart("/207033/html/upd/kv32.upd", 778, bytes), kFtpTooSlow);
  EXPECT_EQ(bytes, "");
  EXPECT_GE(events.idle, 4);
  // The second look is cancelled from the first idle notification. Neither look raises an error or
  // cancel notification, and neither writes a local file.
  events.on_idle = [this] { ftp.Cancel(); };
  EXPECT_EQ(ftp.ReadRemoteStart("/207033/html/upd/kv32.upd", 778, bytes), kFtpCancelled);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_EQ(events.cancelled, 0);
  EXPECT_FALSE(LocalExists("kv32.upd"));
}

TEST_F(CurlFtpBoundsTest, ALocalFileThatCannotBeWrittenIsItsOwnResult) {
  FtpTestServer server(server_root);
  // Real system calls except write, which always fails with ENOSPC, as on a full disk.
  SystemCalls full = RealSystemCalls();
  full.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  PosixFileSystem full_disk(full);
  CurlFtpComponent on_full_disk(full_disk);
  on_full_disk.SetEvents(&events);
  ASSERT_EQ(on_full_disk.Connect("127.0.0.1", Port(server.Port()), "kvupdate", "letmein"), 0);
  // On this file system a full disk and a missing local folder both give kFtpLocalWriteFailed,
  // with no error notification.
  EXPECT_EQ(on_full_disk.GetFile(kLocal, "/207033/html/upd/kv32.upd"), kFtpLocalWriteFailed);
  EXPECT_EQ(on_full_disk.GetFile("c:\\no such folder\\kv32.upd", "/207033/html/upd/kv32.upd"),
            kFtpLocalWriteFailed);
  EXPECT_TRUE(events.errors.empty());
}

// ---------------------------------------------------------------------------
// Continuing a transfer.

TEST_F(CurlFtpComponentTest, ResumeContinuesFromTheOffsetWithProgressOverTheWholeFile) {
  testing::CheckResumeContinuesFromTheOffset(*this, content);
}

TEST_F(CurlFtpComponentTest, RefusedRestLeavesTheLocalFileAndTheSessionUsable) {
  testing::CheckRefusedRestLeavesTheLocalFileAndTheSession(*this, content);
}

TEST_F(CurlFtpComponentTest, SizeAndFirstBytesOfARemoteFileWithoutProgress) {
  testing::CheckSizeAndFirstBytesWithoutProgress(*this, content);
}

TEST_F(CurlFtpComponentTest, TransferEndedEarlyWithACompletionReplyIsNoSuccess) {
  testing::CheckTransferEndedEarlyIsNoSuccess(*this, content);
}

// Adds a certificate trusted only through this fixture, generated in the temporary folder.
class CurlFtpTlsTest : public CurlFtpComponentTest {
 protected:
  void SetUp() override {
    CurlFtpComponentTest::SetUp();
    const std::string folder = files.Root().string();
    cert = folder + "/cert.pem";
    const std::string key = folder + "/key.pem";
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " 2>/dev/null && cat " + key + " >> " + cert;
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string cert;
};

TEST_F(CurlFtpTlsTest, RequiredTlsWorksWithATrustedServerAndRefusesAPlainOne) {
  // Options {true, cert} require TLS and trust the generated certificate.
  CurlFtpComponent tls_ftp(files, {true, cert});
  {
    // (The test server's TLS data channel does not work with libcurl, so
    // only the protected login is checked here.)
    FtpTestServer tls_server(FtpTestServer::Options::WithTls(server_root, cert, true));
    EXPECT_EQ(tls_ftp.Connect("127.0.0.1", Port(tls_server.Port()), "kvupdate", "letmein"), 0);
    tls_ftp.Disconnect();
  }
  FtpTestServer plain_server(server_root);
  // The same client refuses a server that offers no TLS.
  EXPECT_NE(tls_ftp.Connect("127.0.0.1", Port(plain_server.Port()), "kvupdate", "letmein"), 0);
}

TEST_F(CurlFtpTlsTest, OfferedTlsIsUsedAndAnUntrustedCertificateIsRefused) {
  FtpTestServer tls_server(FtpTestServer::Options::WithTls(server_root, cert, true));
  // The server refuses plain logins, so success proves TLS was taken up.
  CurlFtpComponent trusting(files, {false, cert});
  // Only a trusting client can log in here, so success means the protected login worked.
  EXPECT_EQ(trusting.Connect("127.0.0.1", Port(tls_server.Port()), "kvupdate", "letmein"), 0);
  CurlFtpComponent system_trust(files);
  // Default options do not trust the self-signed certificate, so the login fails.
  EXPECT_NE(system_trust.Connect("127.0.0.1", Port(tls_server.Port()), "kvupdate", "letmein"), 0);
}

// The servers fleets run: vsftpd as Linux hosts ship it, plain and with
// TLS required, with and without its default that a data connection
// resumes the control connection's TLS session.
class CurlFtpVsftpdTest : public CurlFtpTlsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The shared check drives the client this test builds per parameter, not the fixture's own
  // component.
  FtpComponent& Ftp() override { return *client; }
  std::unique_ptr<CurlFtpComponent> client;
};

TEST_P(CurlFtpVsftpdTest, ASessionFetchesLooksAtAndContinuesFilesWithoutWaitingForATimeOut) {
  const std::string tls = GetParam();
  VsftpdTestServer server(server_root, tls, cert);
  client = std::make_unique<CurlFtpComponent>(
      files, CurlFtpOptions{tls != "off", tls != "off" ? cert : ""});
  client->SetEvents(&events);
  client->SetTransferType(2);
  testing::CheckAStockServerSession(*this, server.Port(), content);
}

INSTANTIATE_TEST_SUITE_P(Settings, CurlFtpVsftpdTest, ::testing::Values("off", "reuse", "no-reuse"),
                         [](const auto& test_case) {
                           return std::string(test_case.param == std::string("off") ? "plain"
                                              : test_case.param == std::string("reuse")
                                                  ? "tls_reuse_required"
                                                  : "tls_without_reuse");
                         });

}  // namespace
}  // namespace kv
