// The publisher tool end to end, and its packages against the stock-tool
// recipe of docs/package-format.md (both ways).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/ftp_test_server.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

class KvpublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = folder.Path().string() + "/";
    std::mt19937 random(5);
    std::string content(300000, '\0');
    for (char& c : content) c = static_cast<char>(random() % 3 == 0 ? random() & 0xff : 'x');
    std::ofstream(dir + "kv32.exe", std::ios::binary) << content;
    ASSERT_EQ(Tool("keygen " + dir + "private.pem " + dir + "public.pem"), 0);
  }
  // Exit status of the command (stdout and stderr discarded).
  static int Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Tool(const std::string& arguments) {
    return Shell(std::string(KV_KVPUBLISH) + " " + arguments);
  }
  // Standard output of the command (standard error discarded).
  static std::string Output(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      std::size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
      ::pclose(pipe);
    }
    return text;
  }
  int Stock(const std::string& arguments) {
    return Shell("bash " + SourceDir() + "/tests/tools/stock_package.sh " + arguments);
  }

  TempFolder folder;
  std::string dir;
};

TEST_F(KvpublishTest, KeygenKeepsThePrivateKeyPrivate) {
  struct stat info {};
  ASSERT_EQ(::stat((dir + "private.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(dir + "public.pem");
  std::string first_line;
  std::getline(in, first_line);
  EXPECT_EQ(first_line, "-----BEGIN PUBLIC KEY-----");
}

TEST_F(KvpublishTest, KeygenNeverReplacesAnExistingKey) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string kept = read(dir + "private.pem");
  // Either file already there: nothing is written, the old key survives.
  EXPECT_EQ(Tool("keygen " + dir + "private.pem " + dir + "new-public.pem"), 3);
  EXPECT_EQ(Tool("keygen " + dir + "new-private.pem " + dir + "public.pem"), 3);
  EXPECT_EQ(read(dir + "private.pem"), kept);
  EXPECT_FALSE(std::filesystem::exists(dir + "new-public.pem"));
  EXPECT_FALSE(std::filesystem::exists(dir + "new-private.pem"));
}

TEST_F(KvpublishTest, PackedPackageVerifiesOnlyForItsTargetAndKey) {
  ASSERT_EQ(Tool("pack " + dir + "kv32.exe kv32.exe " + dir + "private.pem " + dir + "kv32.upd"),
            0);
  ASSERT_EQ(Tool("keygen " + dir + "other.pem " + dir + "other-public.pem"), 0);
  EXPECT_EQ(Tool("verify " + dir + "kv32.upd kv32.exe " + dir + "public.pem " + dir + "out"), 0);
  EXPECT_EQ(Shell("cmp " + dir + "out " + dir + "kv32.exe"), 0) << "unpacks byte for byte";
  EXPECT_EQ(Tool("verify " + dir + "kv32.upd _shell " + dir + "public.pem"), 1);
  EXPECT_EQ(Tool("verify " + dir + "kv32.upd kv32.exe " + dir + "other-public.pem"), 1);
  // Checking without a place to unpack to leaves nothing behind.
  EXPECT_EQ(Tool("verify " + dir + "kv32.upd kv32.exe " + dir + "public.pem"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "kv32.upd.unpacked"));
}

TEST_F(KvpublishTest, BadRequestsFailWithTheirStatus) {
  const struct {
    const char* arguments;
    int status;
  } cases[] = {
      {"", 2},
      {"pack only-two", 2},
      {"pack kv32.exe client.exe private.pem out.upd", 2},  // unknown target name
      {"pack absent kv32.exe private.pem out.upd", 3},
      {"pack --release kv32.exe kv32.exe private.pem out.upd", 2},
      {"pack --release -1 kv32.exe kv32.exe private.pem out.upd", 2},
      {"pack --release 18446744073709551616 kv32.exe kv32.exe private.pem out.upd", 2},
      {"pack --release 5 kv32.exe kv32.exe private.pem", 2},
      {"verify absent kv32.exe public.pem", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shell("cd " + dir + " && " + KV_KVPUBLISH + " " + c.arguments), c.status)
        << c.arguments;
  }
}

TEST_F(KvpublishTest, VerifyPrintsTheHeaderWithTheGivenOrTheCurrentRelease) {
  const std::string tool = std::string(KV_KVPUBLISH) + " ";
  ASSERT_EQ(Tool("pack --release 18446744073709551615 " + dir + "kv32.exe _shell " + dir +
                 "private.pem " + dir + "given.upd"),
            0);
  const std::string sha = Output("sha256sum " + dir + "kv32.exe").substr(0, 64);
  EXPECT_EQ(Output(tool + "verify " + dir + "given.upd _shell " + dir + "public.pem"),
            "format 2\ntarget _shell\nrelease 18446744073709551615\nlength 300000\nsha256 " +
                sha + "\ngood signature\n");

  const auto before = static_cast<long long>(std::time(nullptr));
  ASSERT_EQ(Tool("pack " + dir + "kv32.exe kv32.exe " + dir + "private.pem " + dir + "now.upd"), 0);
  const auto after = static_cast<long long>(std::time(nullptr));
  const std::string printed = Output(tool + "verify " + dir + "now.upd kv32.exe " + dir +
                                     "public.pem");
  const std::size_t at = printed.find("release ");
  ASSERT_NE(at, std::string::npos) << printed;
  const long long release = std::stoll(printed.substr(at + 8));
  EXPECT_GE(release, before);
  EXPECT_LE(release, after);
  // The fields of a header that is not the publisher's are shown too, so
  // the publisher sees what was refused.
  const std::string refused = Output(tool + "verify " + dir + "now.upd _shell " + dir +
                                     "public.pem");
  EXPECT_NE(refused.find("target kv32.exe\n"), std::string::npos) << refused;
  EXPECT_NE(refused.find("BAD signature"), std::string::npos) << refused;
}

TEST_F(KvpublishTest, PackageOfTheFirstFormatIsRefused) {
  // zlib data followed by a signature block, as packages were first made.
  ASSERT_EQ(Shell("cd " + dir + " && /usr/bin/python3 -c 'import sys, zlib; "
                  "sys.stdout.buffer.write(zlib.compress(open(\"kv32.exe\", \"rb\").read()))' "
                  "> old.upd && printf '\\060\\000\\002KVPKSIG1' >> old.upd"),
            0);
  EXPECT_EQ(Tool("verify " + dir + "old.upd kv32.exe " + dir + "public.pem"), 1);
}

TEST_F(KvpublishTest, StockToolRecipeAndToolAgreeBothWays) {
  ASSERT_EQ(Stock("pack " + dir + "kv32.exe _shell " + dir + "private.pem " + dir + "stock.upd 42"),
            0);
  EXPECT_EQ(Tool("verify " + dir + "stock.upd _shell " + dir + "public.pem " + dir + "out"), 0);
  EXPECT_EQ(Shell("cmp " + dir + "out " + dir + "kv32.exe"), 0);

  ASSERT_EQ(Tool("pack " + dir + "kv32.exe kv32.exe " + dir + "private.pem " + dir + "tool.upd"),
            0);
  EXPECT_EQ(Stock("verify " + dir + "tool.upd kv32.exe " + dir + "public.pem"), 0);
  EXPECT_NE(Stock("verify " + dir + "tool.upd _shell " + dir + "public.pem"), 0);
  // Either side refuses a package whose content was swapped behind a good
  // header.
  ASSERT_EQ(Shell("cd " + dir + " && head -c $(( $(stat -c %s tool.upd) - 6 )) tool.upd > cut.upd"),
            0);
  EXPECT_EQ(Tool("verify " + dir + "cut.upd kv32.exe " + dir + "public.pem"), 1);
  EXPECT_NE(Stock("verify " + dir + "cut.upd kv32.exe " + dir + "public.pem"), 0);
}

}  // namespace
}  // namespace kv
