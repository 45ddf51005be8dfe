// The WinInet backend under Wine against nginx over HTTPS with a private
// authority: a session given a bundle trusts the servers that bundle
// vouches for, under the names they were asked by, and no other; an
// account goes only to a judged server that asked for it.

#include "platform/wininet/wininet_server_trust.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/wininet/wininet_internet.h"
#include "platform/wininet/wininet_session.h"
#include "support/brokered_servers.h"
#include "support/internet_session_contract.h"

namespace kv {
namespace {

using testing::BrokeredServer;
using testing::SharedTempFolder;

class WinInetServerTrustTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new SharedTempFolder("wininet-trust");
    CreateDirectoryW((folder_->Windows() / "www").c_str(), nullptr);
    BrokeredServer made("tls-ca " + folder_->Unix());
    testing::WriteWholeFile(folder_->Windows() / "www" / "file.bin", kContent);
    nginx_ = new BrokeredServer("nginx-tls --root " + folder_->Unix() + "/www --cert " +
                                folder_->Unix() + "/server.pem --log " + folder_->Unix() +
                                "/access.log");
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete folder_;
  }

  static std::string Url(const std::string& host, const std::string& path) {
    return "https://" + host + ":" + std::to_string(nginx_->Port()) + path;
  }
  static std::string Bundle(const std::string& name) {
    return name.empty() ? std::string() : (folder_->Windows() / name).string();
  }
  static std::shared_ptr<WinInetSession> Open(
      const std::string& ca_file, InternetAccess access = InternetAccess::kDirect,
      const std::string& proxy = "", std::optional<SiteCredentials> account = std::nullopt) {
    WinInetInternet internet;
    InternetSessionSettings settings;
    settings.access = access;
    settings.proxy = proxy;
    settings.ca_file = ca_file;
    settings.challenge_account = std::move(account);
    return std::dynamic_pointer_cast<WinInetSession>(internet.OpenSession(settings));
  }
  // nginx writes a request's line once its answer is sent.
  static std::string LogOnceItShows(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string log;
    while ((log = testing::ReadWholeFile(folder_->Windows() / "access.log")).find(text) ==
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return log;
  }

  static constexpr char kContent[] = "served over TLS from the fleet's own authority";
  static SharedTempFolder* folder_;
  static BrokeredServer* nginx_;
};

SharedTempFolder* WinInetServerTrustTest::folder_ = nullptr;
BrokeredServer* WinInetServerTrustTest::nginx_ = nullptr;

struct TrustCase {
  const char* name;
  const char* bundle;  // a file of the authority folder; "" for none
  const char* host;
  bool trusted;
};

class Trust : public WinInetServerTrustTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(Trust, AServerIsReadOnlyWhenTheBundleVouchesForItUnderTheNameAsked) {
  const TrustCase& c = GetParam();
  auto session = Open(Bundle(c.bundle));
  ASSERT_NE(session, nullptr);
  auto target = UrlTargetOf(Url(c.host, "/file.bin"));
  ASSERT_TRUE(target);
  WinInetUrlReader reader(session, *target);
  ASSERT_EQ(reader.Start(0), c.trusted);
  if (c.trusted) {
    EXPECT_EQ(testing::ReadAll(reader), kContent);
  } else {
    EXPECT_EQ(reader.LastFailure(), InternetFailure::kUntrusted);
    EXPECT_FALSE(reader.Read(nullptr, 0)) << "nothing of the answer is handed out";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Trust,
    ::testing::Values(
        TrustCase{"TheAuthorityOfTheServer", "ca.pem", "127.0.0.1", true},
        // The certificate names the address only.
        TrustCase{"TheAuthorityButAnotherName", "ca.pem", "localhost", false},
        // Same name as the server's authority, another key.
        TrustCase{"AnAuthorityOfTheSameName", "other-ca.pem", "127.0.0.1", false},
        TrustCase{"AMissingBundle", "missing.pem", "127.0.0.1", false},
        // A server's own certificate is no authority.
        TrustCase{"AFileWithoutCertificates", "server.ext", "127.0.0.1", false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A server of its own: WinInet keeps, for the whole process, what it let
// pass of a server once (its open connections, its verdict), so a server
// the other cases reached proves nothing here.
TEST_F(WinInetServerTrustTest, WithoutABundleTheSystemsRootsDoNotKnowThePrivateAuthority) {
  BrokeredServer fresh("nginx-tls --root " + folder_->Unix() + "/www --cert " + folder_->Unix() +
                       "/server.pem --log " + folder_->Unix() + "/fresh-access.log");
  auto session = Open("");
  auto target = UrlTargetOf("https://127.0.0.1:" + std::to_string(fresh.Port()) + "/file.bin");
  ASSERT_TRUE(target);
  WinInetUrlReader reader(session, *target);
  EXPECT_FALSE(reader.Start(0));
  EXPECT_EQ(reader.LastFailure(), InternetFailure::kUntrusted);
}

TEST_F(WinInetServerTrustTest, ANamedProxyCarriesTheJudgedRequestThroughItsTunnel) {
  BrokeredServer proxy("tinyproxy --log " + folder_->Unix() + "/proxy.log");
  auto session = Open(Bundle("ca.pem"), InternetAccess::kNamedProxy, proxy.HostText());
  auto reader = session->OpenUrl(Url("127.0.0.1", "/file.bin"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(testing::ReadAll(*reader), kContent);
  const std::string log = testing::ReadWholeFile(folder_->Windows() / "proxy.log");
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(nginx_->Port())), std::string::npos)
      << log;
}

TEST_F(WinInetServerTrustTest, TheAccountGoesOnlyToAJudgedServerAndOnlyAfterItAsks) {
  const SiteCredentials account{"fleet", "s3cret"};
  auto stranger = Open(Bundle("other-ca.pem"), InternetAccess::kDirect, "", account);
  EXPECT_EQ(stranger->OpenUrl(Url("127.0.0.1", "/private/file.bin?stranger")), nullptr);

  auto judged = Open(Bundle("ca.pem"), InternetAccess::kDirect, "", account);
  auto reader = judged->OpenUrl(Url("127.0.0.1", "/private/file.bin"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(testing::ReadAll(*reader), kContent);
  const std::string log = LogOnceItShows(" 200 \"-\" \"-\" " +
                                         std::to_string(sizeof kContent - 1) +
                                         " /private/file.bin fleet");
  EXPECT_NE(log.find(" 401 \"-\" \"-\" "), std::string::npos) << "asked first: " << log;
  EXPECT_NE(log.find(" 200 \"-\" \"-\" " + std::to_string(sizeof kContent - 1) +
                     " /private/file.bin fleet"),
            std::string::npos)
      << log;
  // The server the bundle does not vouch for was never told the account
  // (its request, if it went out at all, carried none).
  std::size_t at = 0;
  for (std::size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = log.substr(at, end - at);
    if (line.find(" 401 ") != std::string::npos) {
      EXPECT_EQ(line.find("fleet"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace kv
