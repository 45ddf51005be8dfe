// Downloads of KORVANDEL.exe cut short under Wine, and the next run that
// continues them: the FTP server ends each package's transfer early with a
// completion reply, as a dropped connection behind a proxy would,
// then serves it whole and notes what it was asked for and what it sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/windows/korvandel_exe_update_fixture.h"
#include "package/package_header.h"

namespace kv {
namespace {

using testing::ReadWholeFile;
using win32test::InstalledFile;
using win32test::kShellVersion1;
using win32test::kShellVersion2;
using win32test::kUnableToUpdateBox;
using win32test::ReadFileBytes;
using win32test::Wide;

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

std::vector<ServedRetr> RetrsOf(const std::vector<ServedRetr>& retrs, const std::string& package) {
  std::vector<ServedRetr> of_package;
  for (const ServedRetr& retr : retrs) {
    if (retr.path == "/207033/html/upd/" + package) of_package.push_back(retr);
  }
  return of_package;
}

struct CutCase {
  const char* name;
  // Where the server ends every transfer in the first run, from the client
  // package's length. The shell package is far shorter: most cuts leave it
  // whole.
  std::size_t (*cut)(std::size_t client_package_size);
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class KorvandelExeResumeTest : public win32test::KorvandelExeUpdateTest,
                               public ::testing::WithParamInterface<CutCase> {};

TEST_P(KorvandelExeResumeTest, TheNextRunContinuesEachCutDownloadAndInstallsTheWholeFile) {
  const std::string client_package = Served("kv32.upd");
  const std::string shell_package = Served("_shell.upd");
  const std::size_t cut = GetParam().cut(client_package.size());
  const bool shell_cut = cut < shell_package.size();

  ServeFtp("--cut-after " + std::to_string(cut));
  std::vector<std::string> refusals{kUnableToUpdateBox};
  if (shell_cut) refusals.push_back(kUnableToUpdateBox);
  RunExpectingTheQuestionThen("first", IDYES, refusals);
  EXPECT_TRUE(Installed("kv32.exe") == version1_);
  EXPECT_EQ(Installed("_shell"), shell_cut ? kShellVersion1 : kShellVersion2);
  // What arrived stays for the next run, and nothing else of the package.
  EXPECT_TRUE(Installed("kv32.upd.download") == client_package.substr(0, cut))
      << "the download holds " << Installed("kv32.upd.download").size() << " bytes";
  if (shell_cut) {
    EXPECT_EQ(Installed("_shell.upd.download"), shell_package.substr(0, cut));
  }
  for (const char* left : {"kv32.upd", "kv32.exe.new", "_shell.new"}) {
    EXPECT_FALSE(ReadFileBytes(InstalledFile(left)).has_value()) << left;
  }
  ExpectTheClientStartedWith("first");

  DeleteFileW(Wide(record_).c_str());
  ServeFtp("--log " + Unix("ftp.log") + " --rate " + std::to_string(kFtpBytesPerSecond));
  RunExpectingTheQuestionThen("second", IDYES, {});
  ExpectVersion2Installed();
  for (const char* left : {"kv32.upd.download", "_shell.upd.download"}) {
    EXPECT_FALSE(ReadFileBytes(InstalledFile(left)).has_value()) << left;
  }
  ExpectTheClientStartedWith("second");

  // For each cut package a look at its signed front, broken off, then the
  // rest from the cut on; a package that arrived whole is not asked for.
  const std::vector<ServedRetr> retrs = ServedRetrs(ReadWholeFile(work_.Windows() / "ftp.log"));
  struct Package {
    const char* name;
    const std::string& bytes;
    bool cut;
  };
  for (const Package& served : {Package{"kv32.upd", client_package, true},
                                Package{"_shell.upd", shell_package, shell_cut}}) {
    const std::vector<ServedRetr> of_package = RetrsOf(retrs, served.name);
    if (!served.cut) {
      EXPECT_TRUE(of_package.empty()) << served.name << " is current";
      continue;
    }
    ASSERT_EQ(of_package.size(), 2u) << served.name;
    EXPECT_EQ(of_package[0].offset, 0) << served.name;
    // (A package no longer than the front a look may read is read whole.)
    if (served.bytes.size() > kMaxPackageFrontSize) {
      EXPECT_LT(of_package[0].sent, static_cast<long long>(served.bytes.size()))
          << served.name << " was fetched again from its start";
    }
    EXPECT_EQ(of_package[1].offset, static_cast<long long>(cut)) << served.name;
    EXPECT_EQ(of_package[1].sent, static_cast<long long>(served.bytes.size() - cut))
        << served.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KorvandelExeResumeTest,
    ::testing::Values(
        CutCase{"InsideTheSignedHeader", [](std::size_t) -> std::size_t { return 40; }},
        CutCase{"InTheMiddle", [](std::size_t size) { return size / 2; }},
        CutCase{"OneByteShort", [](std::size_t size) { return size - 1; }}),
    [](const ::testing::TestParamInfo<CutCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace kv
