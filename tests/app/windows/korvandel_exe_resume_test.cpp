// A download of KORVANDEL.exe cut short under Wine, and the next run that
// continues it: the FTP server ends the client package's transfer early
// with a completion reply, as a dropped connection behind a proxy would,
// then serves it whole and notes what it was asked for and what it sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/windows/korvandel_exe_update_fixture.h"

namespace kv {
namespace {

using testing::ReadWholeFile;
using win32test::BoxTexts;
using win32test::InstalledFile;
using win32test::kQuestionText;
using win32test::kQuestionTitle;
using win32test::kShellVersion2;
using win32test::ReadFileBytes;
using win32test::Wide;

constexpr char kClientPackagePath[] = "/207033/html/upd/kv32.upd";
// The look at a package's front ends when the client closes its data
// connection; a server sending at full speed over loopback may have pushed
// the whole package into the socket buffers by then. At this rate it has
// sent a second or two's worth.
constexpr int kFtpBytesPerSecond = 512 * 1024;

// One file the FTP server sent: from where (the REST offset) and how many
// bytes went over the data connection.
struct ServedRetr {
  std::string path;
  long long offset = -1;
  long long sent = -1;
};

std::vector<ServedRetr> ServedRetrs(const std::string& log) {
  std::vector<ServedRetr> retrs;
  std::istringstream lines(log);
  std::string word;
  while (lines >> word) {
    if (word == "RETR") {
      ServedRetr retr;
      lines >> retr.path >> retr.offset;
      retrs.push_back(retr);
    } else if (word == "SENT" && !retrs.empty()) {
      lines >> retrs.back().sent;
    }
  }
  return retrs;
}

struct CutCase {
  const char* name;
  // Where the first transfer of the client package ends, from its length.
  std::size_t (*cut)(std::size_t package_size);
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class KorvandelExeResumeTest : public win32test::KorvandelExeUpdateTest,
                               public ::testing::WithParamInterface<CutCase> {};

TEST_P(KorvandelExeResumeTest, TheNextRunContinuesTheCutDownloadAndInstallsTheWholeClient) {
  const std::string package = Served("kv32.upd");
  const std::size_t cut = GetParam().cut(package.size());
  ASSERT_GT(cut, Served("_shell.upd").size()) << "the shell package must arrive whole";

  ServeFtp("--cut-after " + std::to_string(cut));
  const win32test::LauncherRun cut_run = Run(L"first", IDYES);
  EXPECT_EQ(cut_run.exit_code, 0u);
  EXPECT_EQ(BoxTexts(cut_run), (std::vector<std::string>{
                                   std::string(kQuestionTitle) + ": " + kQuestionText,
                                   "KVAutoUpdate: Unable to update software.",
                               }));
  EXPECT_TRUE(Installed("kv32.exe") == version1_);
  EXPECT_EQ(Installed("_shell"), kShellVersion2);
  // What arrived stays for the next run, and nothing else of the package.
  EXPECT_TRUE(Installed("kv32.upd.download") == package.substr(0, cut))
      << "the download holds " << Installed("kv32.upd.download").size() << " bytes";
  EXPECT_FALSE(ReadFileBytes(InstalledFile("kv32.upd")).has_value());
  EXPECT_FALSE(ReadFileBytes(InstalledFile("kv32.exe.new")).has_value());
  EXPECT_EQ(ClientCommandLine(), InstalledFile("kv32.exe") + " first");

  DeleteFileW(Wide(record_).c_str());
  ServeFtp("--log " + Unix("ftp.log") + " --rate " + std::to_string(kFtpBytesPerSecond));
  const win32test::LauncherRun resumed = Run(L"second", IDYES);
  EXPECT_EQ(resumed.exit_code, 0u);
  EXPECT_EQ(BoxTexts(resumed),
            std::vector<std::string>{std::string(kQuestionTitle) + ": " + kQuestionText});
  EXPECT_TRUE(Installed("kv32.exe") == version2_) << "the client program is not version 2";
  EXPECT_TRUE(Installed("kv32.upd") == package);
  EXPECT_FALSE(ReadFileBytes(InstalledFile("kv32.upd.download")).has_value());
  EXPECT_EQ(ClientCommandLine(), InstalledFile("kv32.exe") + " second");

  // A look at the package's signed front, broken off, then the rest from
  // the cut on.
  const std::vector<ServedRetr> retrs = ServedRetrs(ReadWholeFile(work_.Windows() / "ftp.log"));
  ASSERT_EQ(retrs.size(), 2u);
  for (const ServedRetr& retr : retrs) {
    EXPECT_EQ(retr.path, kClientPackagePath) << "the shell package is current";
  }
  EXPECT_EQ(retrs[0].offset, 0);
  EXPECT_LT(retrs[0].sent, static_cast<long long>(package.size()))
      << "the package was fetched again from its start";
  EXPECT_EQ(retrs[1].offset, static_cast<long long>(cut));
  EXPECT_EQ(retrs[1].sent, static_cast<long long>(package.size() - cut));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KorvandelExeResumeTest,
    ::testing::Values(
        CutCase{"InTheMiddle", [](std::size_t size) { return size / 2; }},
        CutCase{"OneByteShort", [](std::size_t size) { return size - 1; }}),
    [](const ::testing::TestParamInfo<CutCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace kv
