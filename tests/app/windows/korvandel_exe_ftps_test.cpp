// The update road of KORVANDEL.exe under Wine over FTPS: the settings
// require TLS and name the fleet's own certificate authority, a file in the
// prefix; the FTP server refuses plain sessions, so a package that arrives
// came over a session checked against that authority.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/windows/korvandel_exe_update_fixture.h"

namespace kv {
namespace {

using testing::BrokeredServer;
using testing::ReadWholeFile;
using testing::SharedTempFolder;
using win32test::RegString;

class KorvandelExeFtpsTest : public win32test::KorvandelExeUpdateTest {
 protected:
  void SetUp() override {
    win32test::KorvandelExeUpdateTest::SetUp();
    if (HasFatalFailure()) return;
    // ca.pem signed the server's certificate; other-ca.pem bears the same
    // name and signed nothing of it.
    BrokeredServer made("tls-ca " + pki_.Unix());
  }

  // Serves the packages over TLS only, and sets the update settings to
  // require TLS and trust the authority `authority` (a file of the broker's
  // certificate folder), copied into the prefix as an administrator would.
  void ServeFtpsTrusting(const std::string& authority) {
    const std::string ca_file = settings_folder_.Write(
        "fleet-update-ca.pem", ReadWholeFile(pki_.Windows() / authority));
    ServeFtp("--tls-cert " + pki_.Unix() + "/server.pem --tls-required",
             "\"FtpRequireTls\"=\"1\"\n"
             "\"FtpCaFile\"=" + RegString(ca_file) + "\n");
  }

  // After Yes: as on Linux, the session is refused once and the shell
  // package, which would need another, is not tried; the installed files
  // stay, nothing is left behind and the client starts.
  void ExpectTheSessionRefusedAndNothingReplaced() {
    ExpectARunThatReplacedNothing("/fleet", IDYES,
                                  {"KVAutoUpdate: Unable to establish FTP session."});
  }

  SharedTempFolder pki_{"update-pki"};
};

TEST_F(KorvandelExeFtpsTest, YesOverASessionTheFleetsAuthorityVouchesForInstallsBothFiles) {
  ServeFtpsTrusting("ca.pem");
  RunExpectingTheQuestionThen("/fleet", IDYES, {});
  ExpectVersion2Installed();
  ExpectTheClientStartedWith("/fleet");
}

TEST_F(KorvandelExeFtpsTest, AServerTheAuthorityDidNotVouchForGetsNoSessionAndNothingIsReplaced) {
  ServeFtpsTrusting("other-ca.pem");
  ExpectTheSessionRefusedAndNothingReplaced();
}

TEST_F(KorvandelExeFtpsTest, APlainServerGetsNoSessionWhenTheSettingsRequireTls) {
  const std::string ca_file = settings_folder_.Write(
      "fleet-update-ca.pem", ReadWholeFile(pki_.Windows() / "ca.pem"));
  ServeFtp("", "\"FtpRequireTls\"=\"1\"\n\"FtpCaFile\"=" + RegString(ca_file) + "\n");
  ExpectTheSessionRefusedAndNothingReplaced();
}

// The same road from vsftpd as Linux hosts ship it: plain, and over TLS
// with and without its default that a data connection resumes the control
// connection's TLS session. A road that waited for the end of a data
// connection until its time-out would take more than a minute for the two
// packages.
class KorvandelExeVsftpdTest : public KorvandelExeFtpsTest,
                               public ::testing::WithParamInterface<const char*> {
 protected:
  void ServeVsftpd() {
    const std::string tls = GetParam();
    if (tls == "off") {
      KorvandelExeFtpsTest::ServeVsftpd("--tls off");
      return;
    }
    const std::string ca_file = settings_folder_.Write(
        "fleet-update-ca.pem", ReadWholeFile(pki_.Windows() / "ca.pem"));
    KorvandelExeFtpsTest::ServeVsftpd(
        "--tls " + tls + " --cert " + pki_.Unix() + "/server.pem",
        "\"FtpRequireTls\"=\"1\"\n\"FtpCaFile\"=" + RegString(ca_file) + "\n");
  }
};

TEST_P(KorvandelExeVsftpdTest, YesInstallsBothFilesWithoutWaitingForATimeOut) {
  if (std::string(GetParam()) == "reuse" && !testing::ResumesTlsSessions()) {
    GTEST_SKIP() << "no TLS session cache here; see the refusal test";
  }
  ServeVsftpd();
  const auto started = std::chrono::steady_clock::now();
  RunExpectingTheQuestionThen("/fleet", IDYES, {});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
  ExpectVersion2Installed();
  ExpectTheClientStartedWith("/fleet");
}

// Where the data connection cannot resume the control connection's TLS
// session, vsftpd's default refuses it: each package fails at once, and
// the user is not told of a time-out and a firewall. (The look at the
// package's front meets the refusal first and reports none; the server's
// own reason does not reach a box yet.)
TEST_P(KorvandelExeVsftpdTest, WithoutSessionResumptionEachPackageFailsAtOnceWithoutATimeOut) {
  if (std::string(GetParam()) != "reuse" || testing::ResumesTlsSessions()) {
    GTEST_SKIP() << "only where the TLS session cannot be resumed and the server requires it";
  }
  ServeVsftpd();
  const auto started = std::chrono::steady_clock::now();
  const win32test::LauncherRun run = Run(L"/fleet", IDYES);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
  EXPECT_EQ(run.exit_code, 0u);
  const std::vector<std::string> boxes = win32test::BoxTexts(run);
  int failures = 0;
  for (const std::string& box : boxes) {
    if (box.find("Unable to update software.") != std::string::npos) ++failures;
    EXPECT_EQ(box.find("10060"), std::string::npos) << box;
  }
  EXPECT_EQ(failures, 2) << ::testing::PrintToString(boxes);
  ExpectVersion1Installed();
  ExpectNoUpdateLeftovers();
  ExpectTheClientStartedWith("/fleet");
}

INSTANTIATE_TEST_SUITE_P(Settings, KorvandelExeVsftpdTest,
                         ::testing::Values("off", "reuse", "no-reuse"),
                         [](const auto& test_case) {
                           const std::string tls = test_case.param;
                           return tls == "off" ? "plain"
                                  : tls == "reuse" ? "tls_reuse_required"
                                                   : "tls_without_reuse";
                         });

}  // namespace
}  // namespace kv
