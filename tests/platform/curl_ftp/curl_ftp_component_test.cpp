#include "platform/curl_ftp/curl_ftp_component.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/ftp_test_server.h"
#include "support/temp_drive_file_system.h"

namespace kv {
namespace {

struct RecordedEvents : FtpComponentEvents {
  void OnCancelled() override { ++cancelled; }
  void OnError(std::int32_t code, const std::string& description) override {
    errors.push_back(code);
    descriptions.push_back(description);
  }
  void OnProgress(std::int32_t, std::int32_t size, std::int32_t received,
                  std::int32_t position) override {
    progress.push_back({size, received, position});
    if (on_progress) on_progress();
  }
  struct Progress {
    std::int32_t size, received, position;
  };
  int cancelled = 0;
  std::vector<std::int32_t> errors;
  std::vector<std::string> descriptions;
  std::vector<Progress> progress;
  std::function<void()> on_progress;
};

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(11);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  // Line ends a text transfer would rewrite.
  out.replace(10, 4, "\r\n\n\r");
  return out;
}

// A listening socket on loopback that never accepts: the kernel completes
// the connection, but no greeting ever comes.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class CurlFtpComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_root = (files.Root() / "server").string();
    std::filesystem::create_directories(server_root + "/207033/html/upd");
    files.MakeFolder("c:\\program files\\korvandel");
    PutOnServer("/207033/html/upd/kv32.upd", content);
    ftp.SetEvents(&events);
    ftp.SetTimeout(30);
    ftp.SetTransferType(2);
  }
  void PutOnServer(const std::string& path, const std::string& data) {
    std::ofstream(server_root + path, std::ios::binary) << data;
  }
  std::int16_t Port(int port) const { return static_cast<std::int16_t>(port); }
  std::int32_t ConnectTo(const FtpTestServer& server, const std::string& password = "letmein") {
    return ftp.Connect("127.0.0.1", Port(server.Port()), "kvupdate", password);
  }

  const std::string kLocal = "c:\\program files\\korvandel\\kv32.upd";
  const std::string content = RandomBytes(700000);
  TempDriveFileSystem files;
  std::string server_root;
  RecordedEvents events;
  CurlFtpComponent ftp{files};
};

TEST_F(CurlFtpComponentTest, CopiesTheFileByteForByteWithProgressUpTo100) {
  FtpTestServer server(server_root);
  ASSERT_EQ(ConnectTo(server), 0);
  ASSERT_EQ(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), 0);
  EXPECT_EQ(ftp.Disconnect(), 0);
  EXPECT_EQ(files.ReadText(kLocal), content);
  ASSERT_FALSE(events.progress.empty());
  std::int32_t last_received = 0;
  for (const auto& p : events.progress) {
    EXPECT_EQ(p.size, static_cast<std::int32_t>(content.size()));
    EXPECT_GT(p.received, last_received);
    EXPECT_EQ(p.position, static_cast<std::int32_t>(std::int64_t{p.received} * 100 / p.size));
    last_received = p.received;
  }
  EXPECT_EQ(events.progress.back().received, static_cast<std::int32_t>(content.size()));
  EXPECT_EQ(events.progress.back().position, 100);
  EXPECT_TRUE(events.errors.empty());
}

TEST_F(CurlFtpComponentTest, OneSessionServesGetFileAfterConnect) {
  FtpTestServer server(server_root);
  ASSERT_EQ(ConnectTo(server), 0);
  PutOnServer("/207033/html/upd/_shell.upd", "shell");
  ASSERT_EQ(ftp.GetFile("c:\\program files\\korvandel\\_shell.upd", "/207033/html/upd/_shell.upd"),
            0);
  EXPECT_EQ(files.ReadText("c:\\program files\\korvandel\\_shell.upd"), "shell");
  ftp.Disconnect();
  EXPECT_NE(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), 0) << "no session after disconnect";
}

TEST_F(CurlFtpComponentTest, WrongPasswordFailsConnectWithoutAnErrorNotification) {
  FtpTestServer server(server_root);
  EXPECT_NE(ConnectTo(server, "wrong"), 0);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_NE(ftp.GetFile(kLocal, "/207033/html/upd/kv32.upd"), 0);
  EXPECT_FALSE(files.Exists(kLocal));
}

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

TEST_F(CurlFtpComponentTest, EmptyRemoteFileEmptiesTheLocalFile) {
  FtpTestServer server(server_root);
  PutOnServer("/207033/html/upd/empty.upd", "");
  files.WriteText(kLocal, "old package");
  ASSERT_EQ(ConnectTo(server), 0);
  EXPECT_EQ(ftp.GetFile(kLocal, "/207033/html/upd/empty.upd"), 0);
  EXPECT_EQ(files.ReadText(kLocal), "");
}

TEST_F(CurlFtpComponentTest, CancelFromAProgressNotificationStopsTheTransfer) {
  PutOnServer("/207033/html/upd/kv32.upd", RandomBytes(20 * 1024 * 1024));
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
    SilentListener silent;
    ftp.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(ftp.Connect("127.0.0.1", Port(silent.Port()), "kvupdate", "letmein"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  SilentListener closed;
  const std::uint16_t closed_port = closed.Port();
  closed.Close();
  EXPECT_NE(ftp.Connect("127.0.0.1", Port(closed_port), "kvupdate", "letmein"), 0);
  EXPECT_EQ(events.errors, (std::vector<std::int32_t>{10060, 10061}));
}

// ---------------------------------------------------------------------------
// Continuing a transfer.

class CurlFtpResumeTest : public CurlFtpComponentTest {
 protected:
  // A server that notes what it sends.
  FtpTestServer::Options Noting() const {
    FtpTestServer::Options options(server_root);
    options.log = log_path;
    return options;
  }
  std::string ServerLog() const {
    std::ifstream in(log_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const std::string kRemote = "/207033/html/upd/kv32.upd";
  const std::string log_path = (files.Root() / "server.log").string();
};

TEST_F(CurlFtpResumeTest, ContinuesFromTheOffsetWithProgressOverTheWholeFile) {
  const std::int64_t size = static_cast<std::int64_t>(content.size());
  for (const std::int64_t offset : {std::int64_t{1}, std::int64_t{100}, size / 2, size - 1}) {
    std::filesystem::remove(log_path);
    events.progress.clear();
    files.WriteText(kLocal, content.substr(0, static_cast<std::size_t>(offset)));
    {
      FtpTestServer server(Noting());
      ASSERT_EQ(ConnectTo(server), 0);
      ASSERT_EQ(ftp.ResumeFile(kLocal, kRemote, offset), 0) << offset;
      ftp.Disconnect();
    }
    EXPECT_EQ(files.ReadText(kLocal), content) << offset;
    EXPECT_EQ(ServerLog(), "RETR " + kRemote + " " + std::to_string(offset) + "\nSENT " +
                               std::to_string(size - offset) + "\n")
        << offset << ": only the rest crosses the wire";
    ASSERT_FALSE(events.progress.empty()) << offset;
    EXPECT_GE(events.progress.front().received, offset) << "the bar starts where it stopped";
    EXPECT_EQ(events.progress.front().position,
              static_cast<std::int32_t>(std::int64_t{events.progress.front().received} * 100 /
                                        size));
    for (const auto& p : events.progress) EXPECT_EQ(p.size, size) << offset;
    EXPECT_EQ(events.progress.back().received, size) << offset;
    EXPECT_EQ(events.progress.back().position, 100) << offset;
    EXPECT_TRUE(events.errors.empty()) << offset;
  }
}

TEST_F(CurlFtpResumeTest, RefusedRestLeavesTheLocalFileAndTheSessionUsable) {
  FtpTestServer::Options options = Noting();
  options.refuse_rest = true;
  FtpTestServer server(options);
  const std::string kept = content.substr(0, 5000);
  files.WriteText(kLocal, kept);
  ASSERT_EQ(ConnectTo(server), 0);
  EXPECT_EQ(ftp.ResumeFile(kLocal, kRemote, 5000), kFtpResumeRefused);
  EXPECT_EQ(files.ReadText(kLocal), kept);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_TRUE(events.progress.empty());
  EXPECT_EQ(ftp.GetFile(kLocal, kRemote), 0);
  EXPECT_EQ(files.ReadText(kLocal), content);
}

TEST_F(CurlFtpResumeTest, SizeAndFirstBytesOfARemoteFileWithoutProgress) {
  FtpTestServer server(Noting());
  ASSERT_EQ(ConnectTo(server), 0);
  EXPECT_EQ(ftp.RemoteFileSize(kRemote), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(ftp.RemoteFileSize("/207033/html/upd/missing.upd"), -1);
  const struct {
    std::size_t count;
    std::string expected;
  } cases[] = {
      {1, content.substr(0, 1)},
      {778, content.substr(0, 778)},
      {content.size(), content},
      {content.size() + 10, content},
  };
  for (const auto& c : cases) {
    std::string bytes = "stale";
    EXPECT_EQ(ftp.ReadRemoteStart(kRemote, c.count, bytes), 0) << c.count;
    EXPECT_EQ(bytes, c.expected) << c.count;
  }
  std::string bytes = "stale";
  EXPECT_NE(ftp.ReadRemoteStart("/207033/html/upd/missing.upd", 10, bytes), 0);
  EXPECT_EQ(bytes, "");
  EXPECT_TRUE(events.progress.empty()) << "a look at the file is no transfer";
  EXPECT_TRUE(events.errors.empty());
  EXPECT_FALSE(files.Exists(kLocal));
  // The session still serves a whole transfer.
  EXPECT_EQ(ftp.GetFile(kLocal, kRemote), 0);
  EXPECT_EQ(files.ReadText(kLocal), content);
}

TEST_F(CurlFtpResumeTest, TransferEndedEarlyWithACompletionReplyIsNoSuccess) {
  FtpTestServer::Options options(server_root);
  options.cut_after = 300000;
  FtpTestServer server(options);
  ASSERT_EQ(ConnectTo(server), 0);
  EXPECT_NE(ftp.GetFile(kLocal, kRemote), 0);
  EXPECT_EQ(files.ReadText(kLocal), content.substr(0, 300000)) << "what came is kept";
}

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
  CurlFtpComponent tls_ftp(files, {true, cert});
  {
    // (The test server's TLS data channel does not work with libcurl, so
    // only the protected login is checked here.)
    FtpTestServer tls_server(FtpTestServer::Options::WithTls(server_root, cert, true));
    EXPECT_EQ(tls_ftp.Connect("127.0.0.1", Port(tls_server.Port()), "kvupdate", "letmein"), 0);
    tls_ftp.Disconnect();
  }
  FtpTestServer plain_server(server_root);
  EXPECT_NE(tls_ftp.Connect("127.0.0.1", Port(plain_server.Port()), "kvupdate", "letmein"), 0);
}

TEST_F(CurlFtpTlsTest, OfferedTlsIsUsedAndAnUntrustedCertificateIsRefused) {
  FtpTestServer tls_server(FtpTestServer::Options::WithTls(server_root, cert, true));
  // The server refuses plain logins, so success proves TLS was taken up.
  CurlFtpComponent trusting(files, {false, cert});
  EXPECT_EQ(trusting.Connect("127.0.0.1", Port(tls_server.Port()), "kvupdate", "letmein"), 0);
  CurlFtpComponent system_trust(files);
  EXPECT_NE(system_trust.Connect("127.0.0.1", Port(tls_server.Port()), "kvupdate", "letmein"), 0);
}

}  // namespace
}  // namespace kv
