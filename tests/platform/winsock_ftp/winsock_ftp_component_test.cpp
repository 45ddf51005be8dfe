// The Winsock FTP client under Wine against pyftpdlib on loopback.

#include "platform/winsock_ftp/winsock_ftp_component.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "support/brokered_servers.h"
#include "support/ftp_client_contract.h"
#include "support/win32_test_support.h"
#include "support/winsock_dead_hosts.h"

namespace kv {
namespace {

using testing::BrokeredServer;
using testing::ReadWholeFile;
using testing::SharedTempFolder;
using testing::SilentListener;
using testing::WriteWholeFile;

// Real files at native paths: all the component needs of a file system.
class NativeFiles : public FileSystem {
 public:
  // Writes straight through to a real file and charges each write against the owner's room
  // counter, so a test can make the disk fill after a chosen number of bytes.
  class Output : public OutputFile {
   public:
    // Append mode continues an existing part, while trunc empties any earlier file. A file that
    // cannot be opened, for example in a missing folder, throws a path-not-found error.
    Output(const std::string& path, bool append, std::int64_t& room)
        : out_(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc)), room_(room) {
      if (!out_) throw RunTimeError(kErrPathNotFound, "cannot open " + path);
    }
    void Write(const char* data, std::size_t size) override {
      // A write that does not fit throws before any of its bytes are written. For example, with
      // room 100000 and writes of 65536, the first leaves 34464 and the second throws, so the file
      // keeps 65536 bytes.
      if (room_ >= 0 && static_cast<std::int64_t>(size) > room_) {
        throw RunTimeError(kErrDiskFull, "disk full");
      }
      if (room_ >= 0) room_ -= static_cast<std::int64_t>(size);
      out_.write(data, static_cast<std::streamsize>(size));
      if (!out_) throw RunTimeError(kErrPathFileAccess, "cannot write");
    }
    // Only the stream's buffer is flushed.
    void Sync() override { out_.flush(); }

   private:
    std::ofstream out_;
    // This refers to NativeFiles::room, so a change to files.room takes effect on the next write,
    // and the NativeFiles object must outlive every Output.
    std::int64_t& room_;
  };

  std::string HostPath(const std::string& path) override { return path; }
  // These lookups always report no file, no length and no time. Reading is not expected in these
  // tests and throws.
  bool FindFirst(const std::string&) override { return false; }
  std::optional<std::int64_t> FileLength(const std::string&) override { return std::nullopt; }
  std::optional<DateTime> ModifiedTime(const std::string&) override { return std::nullopt; }
  std::unique_ptr<OutputFile> OpenForWrite(const std::string& path, bool append) override {
    // Counted so a test can prove that a refused argument never led to a local file being opened.
    ++opened;
    return std::make_unique<Output>(path, append, room);
  }
  std::unique_ptr<InputFile> OpenForRead(const std::string&) override {
    throw RunTimeError(kErrFileNotFound, "not used");
  }
  bool Delete(const std::string&) override { return false; }
  void Replace(const std::string&, const std::string&) override {}

  int opened = 0;
  std::int64_t room = -1;  // bytes the disk still takes; negative: no end
};

using testing::RecordedFtpEvents;

// Serves a 700000-byte random file from a temporary server root under /207033/html/upd and
// downloads it into a temporary local folder. It implements the harness hooks, so the shared
// contract checks run against this client.
class WinsockFtpComponentTest : public ::testing::Test, public testing::FtpClientHarness {
 protected:
  void SetUp() override {
    // The folder must exist before PutOnServer writes into it.
    std::filesystem::create_directories(server_root.Windows() / "207033" / "html" / "upd");
    PutOnServer("kv32.upd", content);
    // Every test starts with these settings, and tests that need other bounds change them after
    // SetUp.
    ftp.SetEvents(&events);
    ftp.SetTimeout(30);
    ftp.SetTransferType(2);
  }
  void PutOnServer(const std::string& name, const std::string& data) override {
    WriteWholeFile(server_root.Windows() / "207033" / "html" / "upd" / name, data);
  }
  std::string ServerRequest(const std::string& extra = "") const {
    // Every brokered server gets the same root and credentials, and extra appends further options.
    return "ftp --root " + server_root.Unix() + " --user kvupdate --password letmein" + extra;
  }
  // Connect takes a 16-bit signed port, so a port above 32767 is passed as a negative number.
  static std::int16_t Port(int port) { return static_cast<std::int16_t>(port); }
  std::int32_t ConnectTo(const BrokeredServer& server, const std::string& password = "letmein") {
    return ftp.Connect("127.0.0.1", Port(server.Port()), "kvupdate", password);
  }
  std::string Local(const std::string& name) override {
    return (local_root.Windows() / name).string();
  }

  // The shared checks' view of this backend.
  FtpComponent& Ftp() override { return ftp; }
  RecordedFtpEvents& Events() override { return events; }
  // Turns the contract's options into server flags. For example, refuse_rest with cut_after 1000
  // gives " --no-rest --cut-after 1000". The server comes back as shared_ptr<void>, so the harness
  // keeps it alive without knowing its type.
  std::shared_ptr<void> Serve(const testing::FtpServeOptions& options) override {
    std::string extra;
    if (options.refuse_rest) extra += " --no-rest";
    if (options.cut_after >= 0) extra += " --cut-after " + std::to_string(options.cut_after);
    if (options.log) extra += " --log " + log_folder.Unix() + "/server.log";
    return std::make_shared<BrokeredServer>(ServerRequest(extra));
  }
  int ServerPort(const std::shared_ptr<void>& server) override {
    // The cast back is valid only for pointers made by Serve above.
    return static_cast<BrokeredServer*>(server.get())->Port();
  }
  std::string ReadLocal(const std::string& name) override { return ReadWholeFile(Local(name)); }
  void WriteLocal(const std::string& name, const std::string& bytes) override {
    WriteWholeFile(Local(name), bytes);
  }
  bool LocalExists(const std::string& name) override {
    return std::filesystem::exists(Local(name));
  }
  std::string ServerLog() override { return ReadWholeFile(log_folder.Windows() / "server.log"); }
  void ClearServerLog() override {
    // The error_code overload makes a missing log no failure.
    std::error_code ignored;
    std::filesystem::remove(log_folder.Windows() / "server.log", ignored);
  }

  // This is declared before the folders and the client, so it exists when SetUp copies it to the
  // server.
  const std::string content = testing::RandomFtpBytes(700000);
  SharedTempFolder server_root{"ftp-root"};
  SharedTempFolder local_root{"ftp-local"};
  SharedTempFolder log_folder{"ftp-log"};
  NativeFiles files;
  RecordedFtpEvents events;
  // The client keeps a reference to files. Because it is declared after files, it is destroyed
  // first.
  WinsockFtpComponent ftp{files};
};

TEST_F(WinsockFtpComponentTest, CopiesTheFileByteForByteWithProgressUpTo100) {
  testing::CheckCopiesByteForByteWithProgress(*this, content);
}

// One login serves three fetches in a row. An empty remote file truncates the local one. After
// Disconnect, both GetFile and a second Disconnect fail.
TEST_F(WinsockFtpComponentTest, OneSessionServesSeveralFilesUntilDisconnect) {
  BrokeredServer server(ServerRequest());
  ASSERT_EQ(ConnectTo(server), 0);
  PutOnServer("_shell.upd", "shell");
  PutOnServer("empty.upd", "");
  ASSERT_EQ(ftp.GetFile(Local("_shell.upd"), "/207033/html/upd/_shell.upd"), 0);
  EXPECT_EQ(ReadWholeFile(Local("_shell.upd")), "shell");
  WriteWholeFile(Local("empty.upd"), "old bytes");
  ASSERT_EQ(ftp.GetFile(Local("empty.upd"), "/207033/html/upd/empty.upd"), 0);
  EXPECT_EQ(ReadWholeFile(Local("empty.upd")), "") << "an empty file empties the local one";
  ASSERT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), 0);
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content);
  EXPECT_EQ(ftp.Disconnect(), 0);
  EXPECT_NE(ftp.GetFile(Local("again.upd"), "/207033/html/upd/kv32.upd"), 0)
      << "no session after disconnect";
  EXPECT_NE(ftp.Disconnect(), 0);
}

// A refused login returns the server's 530 instead of raising an error notification, and no local
// file is created.
TEST_F(WinsockFtpComponentTest, WrongPasswordFailsConnectWithoutAnErrorNotification) {
  BrokeredServer server(ServerRequest());
  EXPECT_EQ(ConnectTo(server, "wrong"), 530);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_NE(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), 0);
  EXPECT_FALSE(std::filesystem::exists(Local("kv32.upd")));
}

// A missing remote file (550) and a missing local folder both fail without a notification. The old
// local copy survives, and the same session still fetches afterwards.
TEST_F(WinsockFtpComponentTest, FailedGetFileKeepsTheLocalCopyAndTheSession) {
  BrokeredServer server(ServerRequest());
  WriteWholeFile(Local("kv32.upd"), "old package");
  ASSERT_EQ(ConnectTo(server), 0);
  EXPECT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/missing.upd"), 550);
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), "old package");
  EXPECT_NE(ftp.GetFile((local_root.Windows() / "no folder" / "kv32.upd").string(),
                        "/207033/html/upd/kv32.upd"),
            0);
  EXPECT_TRUE(events.errors.empty());
  ASSERT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), 0);
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content);
}

// CR LF in the user name or the remote path is refused. Since files.opened stays 0, the refusal
// happens before any local file is opened.
TEST_F(WinsockFtpComponentTest, TextThatWouldAddACommandIsRefusedBeforeItIsSent) {
  BrokeredServer server(ServerRequest());
  EXPECT_NE(ftp.Connect("127.0.0.1", Port(server.Port()), "kvupdate\r\nDELE x", "letmein"), 0);
  ASSERT_EQ(ConnectTo(server), 0);
  EXPECT_NE(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd\r\nDELE kv32.upd"), 0);
  EXPECT_EQ(files.opened, 0);
  ASSERT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), 0);
}

// Cancelling in the first progress callback gives exactly one progress event and a partial file.
// The following fetch completes, and cancelled stays at 1.
TEST_F(WinsockFtpComponentTest, CancelFromAProgressNotificationStopsTheTransfer) {
  BrokeredServer server(ServerRequest());
  ASSERT_EQ(ConnectTo(server), 0);
  events.on_progress = [this] { ftp.Cancel(); };
  EXPECT_NE(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), 0);
  EXPECT_EQ(events.cancelled, 1);
  ASSERT_EQ(events.progress.size(), 1u);
  EXPECT_LT(ReadWholeFile(Local("kv32.upd")).size(), content.size());
  // The session goes on: the next transfer runs to its end.
  events.on_progress = nullptr;
  ASSERT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), 0);
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content);
  EXPECT_EQ(events.cancelled, 1);
}

struct ConnectFailureCase {
  const char* name;
  // Each case supplies its own attempt, so it can set up and tear down its own listener.
  std::function<std::int32_t(WinsockFtpComponent&)> connect;
  std::int32_t code;
};

// Makes gtest print only the case name.
void PrintTo(const ConnectFailureCase& c, std::ostream* os) { *os << c.name; }

class ConnectFailure : public WinsockFtpComponentTest,
                       public ::testing::WithParamInterface<ConnectFailureCase> {};

// A one-second timeout lets the silent-server case end quickly. The expected code must be both the
// return value and the only error notified, with some description text.
TEST_P(ConnectFailure, NotifiesWinsocksNumberAndReturnsIt) {
  ftp.SetTimeout(1);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(GetParam().connect(ftp), GetParam().code);
  ASSERT_EQ(events.errors, std::vector<std::int32_t>{GetParam().code});
  EXPECT_FALSE(events.descriptions[0].empty());
  // Generous: a slow machine must not fail this, a missing limit must.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectFailure,
    ::testing::Values(
        ConnectFailureCase{"silent_server",
                           [](WinsockFtpComponent& ftp) {
                             // The listener lives only while Connect runs.
                             SilentListener silent;
                             return ftp.Connect("127.0.0.1", static_cast<std::int16_t>(silent.Port()),
                                                "kvupdate", "letmein");
                           },
                           10060},
        ConnectFailureCase{"refused",
                           [](WinsockFtpComponent& ftp) {
                             // No listener is expected on a free loopback port, so the connection
                             // is refused with Winsock's 10061.
                             return ftp.Connect(
                                 "127.0.0.1",
                                 static_cast<std::int16_t>(testing::FreeLoopbackPort()),
                                 "kvupdate", "letmein");
                           },
                           10061},
        ConnectFailureCase{"unknown_host",
                           [](WinsockFtpComponent& ftp) {
                             // Names under .invalid never resolve, so the lookup fails with 11001
                             // before the port of 0 matters.
                             return ftp.Connect("no-such-host.invalid", 0, "kvupdate", "letmein");
                           },
                           11001}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// ---------------------------------------------------------------------------
// Continuing a transfer.

TEST_F(WinsockFtpComponentTest, ResumeContinuesFromTheOffsetWithProgressOverTheWholeFile) {
  testing::CheckResumeContinuesFromTheOffset(*this, content);
}

TEST_F(WinsockFtpComponentTest, RefusedRestLeavesTheLocalFileAndTheSessionUsable) {
  testing::CheckRefusedRestLeavesTheLocalFileAndTheSession(*this, content);
}

TEST_F(WinsockFtpComponentTest, SizeAndFirstBytesOfARemoteFileWithoutProgress) {
  testing::CheckSizeAndFirstBytesWithoutProgress(*this, content);
}

TEST_F(WinsockFtpComponentTest, TransferEndedEarlyWithACompletionReplyIsNoSuccess) {
  testing::CheckTransferEndedEarlyIsNoSuccess(*this, content);
}

// A local part as long as the file returns 0 with nothing fetched. A longer part returns
// kFtpResumeRefused. Neither changes the file, reports progress, notifies an error or issues a
// RETR, and a full fetch still works afterwards.
TEST_F(WinsockFtpComponentTest, ALocalPartAsLongAsTheFileOrLongerIsNotContinued) {
  // The log is turned on so the retrieve commands can be listed afterwards.
  const auto server = Serve({.log = true});
  ASSERT_EQ(ConnectTo(*static_cast<BrokeredServer*>(server.get())), 0);
  const struct {
    const char* name;
    std::string local;
    std::int32_t result;
  } cases[] = {
      {"as long: nothing left to fetch", content, 0},
      {"longer: not a part of this file", content + "x", kFtpResumeRefused},
  };
  for (const auto& c : cases) {
    WriteWholeFile(Local("kv32.upd"), c.local);
    EXPECT_EQ(ftp.ResumeFile(Local("kv32.upd"), testing::kContractRemote,
                             static_cast<std::int64_t>(c.local.size())),
              c.result)
        << c.name;
    EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), c.local) << c.name;
  }
  EXPECT_TRUE(Retrieves().empty());
  EXPECT_TRUE(events.progress.empty());
  EXPECT_TRUE(events.errors.empty());
  EXPECT_EQ(ftp.GetFile(Local("kv32.upd"), testing::kContractRemote), 0);
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content);
}

// Adds a TLS-capable server and certificate paths to the base fixture.
class WinsockFtpTlsTest : public WinsockFtpComponentTest {
 protected:
  void SetUp() override {
    WinsockFtpComponentTest::SetUp();
    // The request names cert.pem in cert_folder, which is the path that CertUnix and CertWindows
    // give to servers and clients. The object is dropped at the end of SetUp.
    BrokeredServer made("tls-cert " + cert_folder.Unix() + "/cert.pem");
  }
  std::string CertUnix() const { return cert_folder.Unix() + "/cert.pem"; }
  std::string CertWindows() const { return (cert_folder.Windows() / "cert.pem").string(); }
  // required adds --tls-required, which makes the server refuse plain logins.
  std::string TlsServerRequest(bool required) const {
    return ServerRequest(" --tls-cert " + CertUnix() + (required ? " --tls-required" : ""));
  }
  // Gives a separate client the same events, timeout and transfer type as the fixture's client,
  // then fetches once. A failed connect returns at once with its code. Otherwise the client
  // disconnects and the GetFile result is returned.
  std::int32_t GetWith(WinsockFtpComponent& client, const BrokeredServer& server) {
    client.SetEvents(&events);
    client.SetTimeout(30);
    client.SetTransferType(2);
    const std::int32_t connected =
        client.Connect("127.0.0.1", Port(server.Port()), "kvupdate", "letmein");
    if (connected != 0) return connected;
    const std::int32_t got = client.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd");
    client.Disconnect();
    return got;
  }

  SharedTempFolder cert_folder{"ftp-cert"};
};

TEST_F(WinsockFtpTlsTest, RequiredTlsWorksWithATrustedServerAndRefusesAPlainOne) {
  // In these tests, the first option marks TLS as required and the second names the certificate
  // file to trust. An empty file name means the system roots, per the names used below.
  WinsockFtpComponent strict(files, WinsockFtpOptions{true, CertWindows()});
  {
    BrokeredServer tls_server(TlsServerRequest(true));
    ASSERT_EQ(GetWith(strict, tls_server), 0);
    EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content);
    EXPECT_EQ(events.progress.back().position, 100);
  }
  BrokeredServer plain_server(ServerRequest());
  // The same strict client refuses a plain server without notifying an error.
  EXPECT_NE(GetWith(strict, plain_server), 0);
  EXPECT_TRUE(events.errors.empty());
}

TEST_F(WinsockFtpTlsTest, OfferedTlsIsUsedAndAnUntrustedCertificateIsRefused) {
  // The server refuses plain logins, so a finished transfer proves TLS.
  BrokeredServer tls_server(TlsServerRequest(true));
  WinsockFtpComponent trusting(files, WinsockFtpOptions{false, CertWindows()});
  ASSERT_EQ(GetWith(trusting, tls_server), 0);
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content);

  std::filesystem::remove(Local("kv32.upd"));
  // The system roots do not hold the test certificate, so both clients fail and no local file is
  // written.
  WinsockFtpComponent system_roots(files, WinsockFtpOptions{false, ""});
  EXPECT_NE(GetWith(system_roots, tls_server), 0);
  WinsockFtpComponent strict_system_roots(files, WinsockFtpOptions{true, ""});
  EXPECT_NE(GetWith(strict_system_roots, tls_server), 0);
  EXPECT_FALSE(std::filesystem::exists(Local("kv32.upd")));
  EXPECT_TRUE(events.errors.empty());
}

TEST_F(WinsockFtpTlsTest, AServerThatOffersTlsWithoutRequiringItIsStillProtected) {
  BrokeredServer tls_server(TlsServerRequest(false));
  WinsockFtpComponent client(files, WinsockFtpOptions{false, CertWindows()});
  ASSERT_EQ(GetWith(client, tls_server), 0);
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content);
  // An unusable certificate bundle refuses rather than trusting anything.
  testing::WriteWholeFile(cert_folder.Windows() / "empty.pem", "no certificates here\n");
  // A bundle with no certificates leaves nothing to trust, so the connection fails.
  WinsockFtpComponent no_anchor(
      files, WinsockFtpOptions{false, (cert_folder.Windows() / "empty.pem").string()});
  EXPECT_NE(GetWith(no_anchor, tls_server), 0);
}

// A server that agreed to protect the data (PROT P) and then sends it in
// clear gets no byte written: the data connection's TLS fails, the user is
// told so rather than of a time-out, and the session goes on.
TEST_F(WinsockFtpTlsTest, DataSentInClearAfterProtectionWasAgreedIsRefused) {
  // The test server's throttled data connections are plain.
  BrokeredServer server(TlsServerRequest(true) + " --rate 100000000");
  WinsockFtpComponent client(files, WinsockFtpOptions{true, CertWindows()});
  client.SetEvents(&events);
  client.SetTimeout(60);
  client.SetTransferType(2);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(client.Connect("127.0.0.1", Port(server.Port()), "kvupdate", "letmein"), 0);
  EXPECT_NE(client.GetFile(Local("kv32.upd"), testing::kContractRemote), 0);
  // Ending well inside the 60 s timeout shows that the TLS failure, not a time-out, ended the
  // transfer. The check that the error is not 10060 confirms it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_FALSE(std::filesystem::exists(Local("kv32.upd")));
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_NE(events.errors[0], 10060);
  EXPECT_NE(events.descriptions[0].find("TLS on the data connection failed"), std::string::npos)
      << events.descriptions[0];
  // A size query on the same session still succeeds.
  EXPECT_EQ(client.RemoteFileSize(testing::kContractRemote),
            static_cast<std::int64_t>(content.size()))
      << "the session goes on";
}

// A resume on a protected session: REST and RETR on the TLS control
// connection, the rest of the file over a TLS data connection.
TEST_F(WinsockFtpTlsTest, AResumeRunsOverTheProtectedDataConnection) {
  BrokeredServer tls_server(TlsServerRequest(true) + " --log " + log_folder.Unix() +
                            "/server.log");
  WinsockFtpComponent client(files, WinsockFtpOptions{true, CertWindows()});
  client.SetEvents(&events);
  client.SetTimeout(30);
  client.SetTransferType(2);
  // The first 250000 bytes are already local, so ResumeFile at 250000 must issue exactly one RETR
  // at that offset. Progress must still reach 100 over the whole file.
  WriteWholeFile(Local("kv32.upd"), content.substr(0, 250000));
  ASSERT_EQ(client.Connect("127.0.0.1", Port(tls_server.Port()), "kvupdate", "letmein"), 0);
  ASSERT_EQ(client.ResumeFile(Local("kv32.upd"), testing::kContractRemote, 250000), 0);
  client.Disconnect();
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content);
  EXPECT_EQ(Retrieves(), std::vector<std::string>{"RETR " + testing::kContractRemote + " 250000"});
  EXPECT_EQ(events.progress.back().position, 100);
}

// ---------------------------------------------------------------------------
// Servers that would hold a transfer, or the disk, for ever
// (tests/support/misbehaving_ftp_server.py).

struct WatchedEvents : RecordedFtpEvents {
  // Counts every idle tick and then runs the test's hook, if any.
  void OnIdle() override {
    ++idles;
    if (on_idle) on_idle();
  }
  int idles = 0;
  std::function<void()> on_idle;
};

// Adds the hostile server, watchdog hooks and timing helpers for tests of the client's bounds.
class WinsockFtpBoundsTest : public WinsockFtpComponentTest {
 protected:
  void SetUp() override {
    WinsockFtpComponentTest::SetUp();
    // This replaces the events the base SetUp attached, so these tests observe watched.
    ftp.SetEvents(&watched);
    // A transfer no bound ends is cut by the test itself after a minute of
    // ticks, so a missing bound fails the test instead of hanging it.
    watched.on_idle = [this] {
      // At a quarter second per tick, 240 ticks is about a minute.
      if (watched.idles > 240) ftp.Cancel();
    };
    // Likewise a stream no limit ends, before it fills the disk.
    watched.on_progress = [this] {
      // Stops at 20 MB received.
      if (watched.progress.back().received > 20 * 1000 * 1000) ftp.Cancel();
    };
  }
  // The hostile server shares the fixture's root and log folder, and options selects its
  // behaviour.
  std::unique_ptr<BrokeredServer> ServeHostile(const std::string& options) {
    return std::make_unique<BrokeredServer>("misbehaving-ftp --root " + server_root.Unix() +
                                            " --log " + log_folder.Unix() + "/server.log " +
                                            options);
  }
  // The server saw the data connection end: the client hung up.
  bool DataConnectionClosed() {
    // The check passes once "CLOSED" appears in the server's log.
    return win32test::WaitUntil([this] { return ServerLog().find("CLOSED") != std::string::npos; });
  }
  std::chrono::seconds Since(std::chrono::steady_clock::time_point start) const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            start);
  }

  WatchedEvents watched;
};

// result is GetFile's expected return. floor is the rate floor, given as bytes over seconds.
struct HostileCase {
  const char* name;
  const char* server;  // the hostile server's options
  std::int32_t timeout_s;
  RateFloorFigures floor;
  std::int32_t result;
  std::vector<std::int32_t> errors;  // the error notifications
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileServer : public WinsockFtpBoundsTest,
                      public ::testing::WithParamInterface<HostileCase> {};

// Each of these would hold the launcher for ever without its bound.
TEST_P(HostileServer, EndsTheTransferWithinItsBoundAndHangsUp) {
  const HostileCase& c = GetParam();
  const auto server = ServeHostile(c.server);
  ASSERT_EQ(ConnectTo(*server), 0);
  ftp.SetTimeout(c.timeout_s);
  ftp.SetRateFloor(c.floor);
  // The one-megabyte limit applies to every case, and the size check below relies on it.
  ftp.SetTransferLimit(1000000);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), c.result);
  // Generous for a slow machine; the bounds above end each case in seconds.
  EXPECT_LT(Since(started), std::chrono::seconds(40));
  EXPECT_EQ(watched.errors, c.errors);
  // The text is checked only where a notification is expected.
  if (!c.errors.empty()) EXPECT_EQ(watched.descriptions[0], "Connection timed out");
  // The watchdog hooks end transfers through Cancel. A count of 0 therefore shows that the
  // client's own bound ended the transfer.
  EXPECT_EQ(watched.cancelled, 0);
  EXPECT_LE(ReadWholeFile(Local("kv32.upd")).size(), 1000000u);
  EXPECT_TRUE(DataConnectionClosed());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileServer,
    ::testing::Values(
        // No SIZE, then data without end: the limit stops the disk filling.
        HostileCase{"endless_without_size", "--data endless --no-size", 30, {}, kFtpTransferTooLong,
                    {}},
        // A byte or two a second: never a stall, only the floor ends it.
        HostileCase{"trickle", "--data trickle --rate 2", 30, {100, 2}, kFtpTooSlow, {10060}},
        // Some bytes, then silence on an open connection.
        HostileCase{"stall", "--data stall --head 5000", 2, {}, 10060, {10060}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The limit covers the whole local file, not just the bytes received. Starting from 1000 kept
// bytes, the file ends at exactly 700100 bytes, its first 700000 are the content, and 699100 bytes
// were fetched.
TEST_F(WinsockFtpBoundsTest, TheLimitCountsTheKeptPartAndStopsAtItsLastByte) {
  const auto server = ServeHostile("--data endless");
  ASSERT_EQ(ConnectTo(*server), 0);
  // The whole file and 100 bytes of what follows it.
  const std::int64_t limit = static_cast<std::int64_t>(content.size()) + 100;
  ftp.SetTransferLimit(limit);
  WriteWholeFile(Local("kv32.upd"), content.substr(0, 1000));
  EXPECT_EQ(ftp.ResumeFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd", 1000),
            kFtpTransferTooLong);
  const std::string local = ReadWholeFile(Local("kv32.upd"));
  EXPECT_EQ(local.size(), static_cast<std::size_t>(limit));
  EXPECT_TRUE(local.substr(0, content.size()) == content);
}

// The size the server announces is compared with the limit before any RETR. A limit of 699999
// refuses, and neither a RETR nor a local file appears. Limits of 700000 and -1 both fetch.
TEST_F(WinsockFtpBoundsTest, AFileAnnouncedLongerThanTheLimitIsNotFetched) {
  const auto server = ServeHostile("");
  ASSERT_EQ(ConnectTo(*server), 0);
  const struct {
    const char* name;
    std::int64_t limit;
    std::int32_t result;
  } cases[] = {
      {"one byte short", static_cast<std::int64_t>(content.size()) - 1, kFtpTransferTooLong},
      {"exactly the file", static_cast<std::int64_t>(content.size()), 0},
      {"no limit", -1, 0},
  };
  for (const auto& c : cases) {
    // Each case reads a fresh log and starts with no local file, so counts from the previous case
    // do not carry over.
    ClearServerLog();
    std::filesystem::remove(Local("kv32.upd"));
    ftp.SetTransferLimit(c.limit);
    EXPECT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), c.result) << c.name;
    EXPECT_EQ(Retrieves().size(), c.result == 0 ? 1u : 0u) << c.name;
    EXPECT_EQ(LocalExists("kv32.upd"), c.result == 0) << c.name;
  }
}

TEST_F(WinsockFtpBoundsTest, ABriefStallInAHealthyTransferPassesTheFloor) {
  // 4 KB a second with the floor at 512 bytes over 4 s: the transfer goes
  // on although single seconds may bring little, and a data connection
  // that is slow to open on a loaded machine still leaves the window room.
  PutOnServer("kv32.upd", content.substr(0, 24000));
  const auto server = std::make_unique<BrokeredServer>(ServerRequest(" --rate 4096"));
  ASSERT_EQ(ConnectTo(*server), 0);
  ftp.SetRateFloor({512, 4});
  // At 4096 bytes a second, 24000 bytes take about six seconds, so more than one 4 s window passes
  // during the transfer.
  ASSERT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), 0);
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content.substr(0, 24000));
  EXPECT_TRUE(watched.errors.empty());
}

// Idle ticks keep arriving while the server sends nothing. A cancel on the fourth tick returns
// kFtpCancelled soon after, with one cancel and no error. The 10 bytes already received stay on
// disk.
TEST_F(WinsockFtpBoundsTest, ASilentServerStillGetsTicksAndACancelEndsTheTransferAtOnce) {
  const auto server = ServeHostile("--data stall --head 10");
  ASSERT_EQ(ConnectTo(*server), 0);
  std::chrono::steady_clock::time_point cancelled_at;
  watched.on_idle = [&] {
    if (watched.idles == 4) {
      cancelled_at = std::chrono::steady_clock::now();
      ftp.Cancel();
    }
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), kFtpCancelled);
  EXPECT_EQ(watched.idles, 4);
  // Four ticks of a quarter second, give or take a slow machine.
  EXPECT_GE(cancelled_at - started, std::chrono::milliseconds(900));
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(10));
  EXPECT_EQ(watched.cancelled, 1);
  EXPECT_TRUE(watched.errors.empty());
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content.substr(0, 10)) << "the part is kept";
  EXPECT_TRUE(DataConnectionClosed());
}

// A look at a remote file obeys the rate floor and returns kFtpTooSlow with no bytes. A cancel
// during a look returns kFtpCancelled but does not raise the cancel event or progress.
TEST_F(WinsockFtpBoundsTest, ALookAtARemoteFileObeysTheFloorAndTheCancelQuietly) {
  const auto server = ServeHostile("--data trickle --rate 2");
  ASSERT_EQ(ConnectTo(*server), 0);
  ftp.SetRateFloor({100, 2});
  std::string bytes;
  EXPECT_EQ(ftp.ReadRemoteStart("/207033/html/upd/kv32.upd", 4096, bytes), kFtpTooSlow);
  EXPECT_TRUE(bytes.empty());
  EXPECT_GT(watched.idles, 0);

  // The client connects again before the second look.
  ASSERT_EQ(ConnectTo(*server), 0);
  ftp.SetRateFloor({});
  watched.on_idle = [this] { ftp.Cancel(); };
  EXPECT_EQ(ftp.ReadRemoteStart("/207033/html/upd/kv32.upd", 4096, bytes), kFtpCancelled);
  EXPECT_TRUE(watched.errors.empty());
  EXPECT_EQ(watched.cancelled, 0);
  EXPECT_TRUE(watched.progress.empty());
}

TEST_F(WinsockFtpBoundsTest, AFullDiskIsALocalFailureNotANetworkOne) {
  BrokeredServer server(ServerRequest());
  ASSERT_EQ(ConnectTo(server), 0);
  // Writes fail once 100000 bytes would be exceeded. The client reports kFtpLocalWriteFailed, with
  // neither a network error nor a cancel.
  files.room = 100000;
  EXPECT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), kFtpLocalWriteFailed);
  EXPECT_TRUE(watched.errors.empty());
  EXPECT_EQ(watched.cancelled, 0);
  // The session goes on once there is room.
  files.room = -1;
  ASSERT_EQ(ftp.GetFile(Local("kv32.upd"), "/207033/html/upd/kv32.upd"), 0);
  EXPECT_EQ(ReadWholeFile(Local("kv32.upd")), content);
}

// The servers fleets run: vsftpd as Linux hosts ship it, plain and with
// TLS required, with and without its default that a data connection
// resumes the control connection's TLS session. Its certificate comes from
// a private authority the client is told to trust.
class WinsockFtpVsftpdTest : public WinsockFtpComponentTest,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  // The request names the pki folder, where CaFile and ServeAndMakeClient find ca.pem and
  // server.pem.
  void SetUp() override {
    WinsockFtpComponentTest::SetUp();
    BrokeredServer made("tls-ca " + pki.Unix());
  }
  // The shared checks use the client made by ServeAndMakeClient, so that function must run before
  // Ftp is called.
  FtpComponent& Ftp() override { return *client; }
  // Starts vsftpd with the test's TLS setting and a client for it.
  std::unique_ptr<BrokeredServer> ServeAndMakeClient() {
    // For "off" the server is plain and the client neither requires TLS nor gets a certificate
    // file. For any other setting, the server uses server.pem and the client requires TLS and
    // trusts ca.pem.
    const std::string tls = GetParam();
    auto server = std::make_unique<BrokeredServer>(
        "vsftpd --root " + server_root.Unix() + " --tls " + tls +
        (tls == "off" ? "" : " --cert " + pki.Unix() + "/server.pem"));
    client = std::make_unique<WinsockFtpComponent>(
        files, WinsockFtpOptions{tls != "off", tls == "off" ? "" : CaFile()});
    client->SetEvents(&events);
    client->SetTransferType(2);
    return server;
  }
  std::string CaFile() const { return (pki.Windows() / "ca.pem").string(); }

  SharedTempFolder pki{"vsftpd-pki"};
  std::unique_ptr<WinsockFtpComponent> client;
};

TEST_P(WinsockFtpVsftpdTest, ASessionFetchesLooksAtAndContinuesFilesWithoutWaitingForATimeOut) {
  // The skip conditions here and in the next test are exact opposites for "reuse", so on any
  // machine exactly one of the two runs.
  if (std::string(GetParam()) == "reuse" && !testing::ResumesTlsSessions()) {
    GTEST_SKIP() << "no TLS session cache here; see the refusal test below";
  }
  const auto server = ServeAndMakeClient();
  testing::CheckAStockServerSession(*this, server->Port(), content);
}

// Where the data connection cannot resume the control connection's TLS
// session, vsftpd's default refuses it: the transfer fails at once with the
// server's own reason in the notification, and nothing is written.
TEST_P(WinsockFtpVsftpdTest, WithoutSessionResumptionTheServersRefusalIsNotified) {
  if (std::string(GetParam()) != "reuse" || testing::ResumesTlsSessions()) {
    GTEST_SKIP() << "only where the TLS session cannot be resumed and the server requires it";
  }
  const auto server = ServeAndMakeClient();
  client->SetTimeout(60);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(client->Connect("127.0.0.1", Port(server->Port()), "anonymous", "fleet@example.com"),
            0);
  // The server's 522 is returned and notified once, with the server's own reason in the
  // description.
  EXPECT_EQ(client->GetFile(Local("kv32.upd"), testing::kContractRemote), 522);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(events.errors, std::vector<std::int32_t>{522});
  ASSERT_EQ(events.descriptions.size(), 1u);
  EXPECT_NE(events.descriptions[0].find("session reuse required"), std::string::npos)
      << events.descriptions[0];
  EXPECT_FALSE(std::filesystem::exists(Local("kv32.upd")));
}

INSTANTIATE_TEST_SUITE_P(Settings, WinsockFtpVsftpdTest,
                         ::testing::Values("off", "reuse", "no-reuse"),
                         [](const auto& test_case) {
                           const std::string tls = test_case.param;
                           return tls == "off" ? "plain"
                                  : tls == "reuse" ? "tls_reuse_required"
                                                   : "tls_without_reuse";
                         });

}  // namespace
}  // namespace kv
