// The update road of KORVANDEL.exe under Wine over a plain FTP session:
// Yes, No and packages that must be refused.
#include "app/windows/korvandel_exe_update_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

using win32test::kShellVersion2;
using win32test::kUnableToUpdateBox;
using win32test::SawTextContaining;
using win32test::Wide;

// The FTP server sends at this rate, so the transfer lasts long enough for
// the test to see the progress window at work whatever the machine's pace:
// the client's package takes most of a second. At 2 MB/s the whole transfer
// sometimes passed between two looks once the update itself got quicker.
constexpr int kFtpBytesPerSecond = 512 * 1024;

class KorvandelExeUpdateTest : public win32test::KorvandelExeUpdateTest {
 protected:
  void SetUp() override {
    win32test::KorvandelExeUpdateTest::SetUp();
    if (HasFatalFailure()) return;
    ServeFtp("--rate " + std::to_string(kFtpBytesPerSecond));
  }

  std::string SeenTexts() const {
    std::string seen = "texts seen:";
    for (const std::string& text : progress_.texts) seen += " [" + text + "]";
    return seen;
  }
};

TEST_F(KorvandelExeUpdateTest, YesPutsBothPackagesInPlaceShowingProgressThenStartsTheClient) {
  RunExpectingTheQuestionThen("/fleet \"two  blanks\"", IDYES, {});

  ExpectVersion2Installed();
  ExpectTheClientStartedWith("/fleet \"two  blanks\"");

  EXPECT_TRUE(progress_.bar_shown);
  EXPECT_GT(progress_.highest_bar_value, 0);
  EXPECT_TRUE(SawTextContaining(progress_, "Your software is being updated"));
  EXPECT_TRUE(SawTextContaining(progress_, "Updating file: 1 of 2")) << SeenTexts();
  EXPECT_TRUE(SawTextContaining(progress_, "Receiving bytes ")) << SeenTexts();

  // Both packages are current now: the next run asks nothing.
  DeleteFileW(Wide(record_).c_str());
  const win32test::LauncherRun again = Run(L"again", IDNO);
  EXPECT_EQ(again.exit_code, 0u);
  EXPECT_TRUE(again.boxes.empty());
  ExpectTheClientStartedWith("again");
}

TEST_F(KorvandelExeUpdateTest, ADeltaFromVsftpdReplacesTheClientAloneAndOnce) {
  // Release 1000 is installed with its package kept; the server has
  // release 2000 whole and as a delta from 1000.
  InstallRelease1000AndPublishTheDeltaAt("ftp/207033/html/upd/kv32.upd.from-1000");
  Publish("pack --force --release 2000 " + Unix("kv32-v2.exe") + " kv32.exe " +
          Unix("publisher.pem") + " " + Unix("web/upd/kv32.upd"));
  // The full package on the FTP server is spoiled at its size: fetching it
  // would end in the refusal's box.
  testing::WriteWholeFile(FtpFolder() / "kv32.upd",
                          std::string(std::filesystem::file_size(WebFolder() / "kv32.upd"), 'x'));
  ServeVsftpd("--tls off");

  RunExpectingTheQuestionThen("/fleet", IDYES, {});
  EXPECT_TRUE(Installed("kv32.exe") == version2_) << "installed " << InstalledSize("kv32.exe");
  EXPECT_EQ(Installed("_shell"), kShellVersion2);
  // The kept copy is the delta: it names the release it made.
  EXPECT_TRUE(Installed("kv32.upd") ==
              testing::ReadWholeFile(FtpFolder() / "kv32.upd.from-1000"));
  ExpectTheClientStartedWith("/fleet");
  EXPECT_TRUE(SawTextContaining(progress_, "Receiving bytes ")) << SeenTexts();

  // The release the delta made counts as installed: the next run asks nothing.
  DeleteFileW(Wide(record_).c_str());
  const win32test::LauncherRun again = Run(L"again", IDNO);
  EXPECT_EQ(again.exit_code, 0u);
  EXPECT_TRUE(again.boxes.empty());
  ExpectTheClientStartedWith("again");
}

TEST_F(KorvandelExeUpdateTest, NoLeavesEveryFileAsItWasAndStartsTheClient) {
  ExpectARunThatReplacedNothing("/fleet", IDNO, {});
  EXPECT_FALSE(progress_.bar_shown);
}

struct RefusedCase {
  const char* name;
  const char* key;
  const char* client_target;
  const char* shell_target;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedPackages : public KorvandelExeUpdateTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPackages, AreNotInstalledAndTheInstalledClientStarts) {
  PackBoth(GetParam().key, GetParam().client_target, GetParam().shell_target);
  ExpectARunThatReplacedNothing("/fleet", IDYES, {kUnableToUpdateBox, kUnableToUpdateBox});
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPackages,
    ::testing::Values(RefusedCase{"SignedWithAnotherKey", "stranger.pem", "kv32.exe", "_shell"},
                      RefusedCase{"MadeForTheOtherTarget", "publisher.pem", "_shell", "kv32.exe"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace kv
