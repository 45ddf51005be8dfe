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

// Each test gets a temporary folder with kv32.exe, 300000 bytes mostly of 'x', and a fresh key
// pair; commands run from the test process's own directory, so paths are absolute unless a command
// first changes into the folder.
class KvpublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = folder.Path().string() + "/";
    std::mt19937 random(5);
    std::string content(300000, '\0');
    // About one byte in three is random, the rest 'x'; the fixed seed makes the file, and so its
    // hash, the same on every run.
    for (char& c : content) c = static_cast<char>(random() % 3 == 0 ? random() & 0xff : 'x');
    std::ofstream(dir + "kv32.exe", std::ios::binary) << content;
    ASSERT_EQ(Tool("keygen " + dir + "private.pem " + dir + "public.pem"), 0);
  }
  // Exit status of the command (stdout and stderr discarded).
  static int Shell(const std::string& command) {
    // A command ended by a signal gives -1, which matches no expected exit status.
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
  // The stock recipe script runs from the source tree with the given arguments; only its exit
  // status is used.
  int Stock(const std::string& arguments) {
    return Shell("bash " + SourceDir() + "/tests/tools/stock_package.sh " + arguments);
  }

  TempFolder folder;
  std::string dir;
};

TEST_F(KvpublishTest, KeygenKeepsThePrivateKeyPrivate) {
  struct stat info {};
  ASSERT_EQ(::stat((dir + "private.pem").c_str(), &info), 0);
  // Only the permission bits are compared: owner read and write, nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(dir + "public.pem");
  std::string first_line;
  std::getline(in, first_line);
  EXPECT_EQ(first_line, "-----BEGIN PUBLIC KEY-----");
}

// keygen is refused with status 3 when either of its two paths exists, and then writes neither
// file.
TEST_F(KvpublishTest, KeygenNeverReplacesAnExistingKey) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string kept = read(dir + "private.pem");
  // Either file already there: nothing is written, the old key survives.
  EXPECT_EQ(Tool("keygen " + dir + "private.pem " + dir + "new-public.pem"), 3);
  EXPECT_EQ(Tool("keygen " + dir + "new-private.pem " + dir + "public.pem"), 3);
  // The private key read before both refused runs is unchanged byte for byte.
  EXPECT_EQ(read(dir + "private.pem"), kept);
  EXPECT_FALSE(std::filesystem::exists(dir + "new-public.pem"));
  EXPECT_FALSE(std::filesystem::exists(dir + "new-private.pem"));
}

TEST_F(KvpublishTest, PackedPackageVerifiesOnlyForItsTargetAndKey) {
  ASSERT_EQ(Tool("pack " + dir + "kv32.exe kv32.exe " + dir + "private.pem " + dir + "kv32.upd"),
            0);
  ASSERT_EQ(Tool("keygen " + dir + "other.pem " + dir + "other-public.pem"), 0);
  // The fourth argument names a file to unpack the content into.
  EXPECT_EQ(Tool("verify " + dir + "kv32.upd kv32.exe " + dir + "public.pem " + dir + "out"), 0);
  EXPECT_EQ(Shell("cmp " + dir + "out " + dir + "kv32.exe"), 0) << "unpacks byte for byte";
  // Status 1 marks a refused package: here signed for kv32.exe but checked for _shell, then
  // checked with a key pair that did not sign it.
  EXPECT_EQ(Tool("verify " + dir + "kv32.upd _shell " + dir + "public.pem"), 1);
  EXPECT_EQ(Tool("verify " + dir + "kv32.upd kv32.exe " + dir + "other-public.pem"), 1);
  // Checking without a place to unpack to leaves nothing behind.
  EXPECT_EQ(Tool("verify " + dir + "kv32.upd kv32.exe " + dir + "public.pem"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "kv32.upd.unpacked"));
}

// Status 2 marks a malformed command line and 3 a file that cannot be read; 18446744073709551616
// is one past the largest 64-bit unsigned value, so it is malformed as a release.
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
    // The arguments use relative names, so each command runs inside the folder.
    EXPECT_EQ(Shell("cd " + dir + " && " + KV_KVPUBLISH + " " + c.arguments), c.status)
        << c.arguments;
  }
}

TEST_F(KvpublishTest, VerifyPrintsTheHeaderWithTheGivenOrTheCurrentRelease) {
  const std::string tool = std::string(KV_KVPUBLISH) + " ";
  // The largest 64-bit unsigned value is accepted as a release and printed back unchanged.
  ASSERT_EQ(Tool("pack --release 18446744073709551615 " + dir + "kv32.exe _shell " + dir +
                 "private.pem " + dir + "given.upd"),
            0);
  // The first 64 characters of sha256sum's output are the hex digest.
  const std::string sha = Output("sha256sum " + dir + "kv32.exe").substr(0, 64);
  EXPECT_EQ(Output(tool + "verify " + dir + "given.upd _shell " + dir + "public.pem"),
            "format 2\ntarget _shell\nrelease 18446744073709551615\nlength 300000\nsha256 " +
                sha + "\ngood signature\n");

  // Without --release the release is the current time in seconds, so it must lie between the clock
  // readings taken just before and just after the pack.
  const auto before = static_cast<long long>(std::time(nullptr));
  ASSERT_EQ(Tool("pack " + dir + "kv32.exe kv32.exe " + dir + "private.pem " + dir + "now.upd"), 0);
  const auto after = static_cast<long long>(std::time(nullptr));
  const std::string printed = Output(tool + "verify " + dir + "now.upd kv32.exe " + dir +
                                     "public.pem");
  const std::size_t at = printed.find("release ");
  ASSERT_NE(at, std::string::npos) << printed;
  // The 8 characters of "release " are skipped; stoll reads the digits and stops at the newline.
  const long long release = std::stoll(printed.substr(at + 8));
  EXPECT_GE(release, before);
  EXPECT_LE(release, after);
  // The fields of a header that is not the publisher's are shown too, so
  // the publisher sees what was refused.
  const std::string refused = Output(tool + "verify " + dir + "now.upd _shell " + dir +
                                     "public.pem");
  EXPECT_NE(refused.find("target kv32.exe\n"), std::string::npos) << refused;
  EXPECT_NE(refused.find("REFUSED: signed for kv32.exe, not for _shell"), std::string::npos)
      << refused;
}

TEST_F(KvpublishTest, PackageOfTheFirstFormatIsRefused) {
  // zlib data followed by a signature block, as packages were first made.
  ASSERT_EQ(Shell("cd " + dir + " && /usr/bin/python3 -c 'import sys, zlib; "
                  "sys.stdout.buffer.write(zlib.compress(open(\"kv32.exe\", \"rb\").read()))' "
                  "> old.upd && printf '\\060\\000\\002KVPKSIG1' >> old.upd"),
            0);
  // The first format gets status 1, a refusal, not one of the damage statuses.
  EXPECT_EQ(Tool("verify " + dir + "old.upd kv32.exe " + dir + "public.pem"), 1);
}

// Exit status and everything the tool wrote (both streams) for `arguments`,
// run in the test's folder.
struct ToolResult {
  // Stays -1 when popen fails or the shell did not exit normally.
  int status = -1;
  std::string output;
};

// Unlike Output, 2>&1 merges standard error into the captured text, and the status comes from
// pclose, which returns the shell's wait status.
ToolResult RunTool(const std::string& dir, const std::string& arguments) {
  ToolResult result;
  const std::string command =
      "cd " + dir + " && " + std::string(KV_KVPUBLISH) + " " + arguments + " 2>&1";
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      result.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return result;
}

TEST_F(KvpublishTest, EachReasonForRefusingHasItsOwnMessageAndStatus) {
  ASSERT_EQ(Tool("pack --release 42 " + dir + "kv32.exe kv32.exe " + dir + "private.pem " + dir +
                 "p.upd"),
            0);
  ASSERT_EQ(Tool("keygen " + dir + "other.pem " + dir + "other-public.pem"), 0);
  // Copies of the package, each spoilt one way.
  ASSERT_EQ(Shell("cd " + dir + " && /usr/bin/python3 -c '" +
                  "import sys\n"
                  "data = open(\"p.upd\", \"rb\").read()\n"
                  "open(\"half.upd\", \"wb\").write(data[:len(data) // 2])\n"
                  "open(\"front-cut.upd\", \"wb\").write(data[:20])\n"
                  "body = bytearray(data); body[len(data) // 2] ^= 0xFF\n"
                  "open(\"flipped.upd\", \"wb\").write(bytes(body))\n"
                  "open(\"relabelled.upd\", \"wb\").write(\n"
                  "    data.replace(b\"release 42\", b\"release 99\"))\n"
                  "'"),
            0);
  // Statuses in play: 0 good, 1 refused or bad signature, 2 malformed command line, 3 existing
  // output file, 4 damaged or cut short, 5 older than the installed release, 6 a key of the wrong
  // kind. From the script above, half.upd is the first half, front-cut.upd the first 20 bytes,
  // flipped.upd has its middle byte inverted, and relabelled.upd claims release 99 in place of 42,
  // which the signature check catches rather than the damage checks.
  const struct {
    const char* arguments;
    int status;
    const char* says;
  } cases[] = {
      {"verify p.upd kv32.exe public.pem", 0, "good signature"},
      {"verify p.upd kv32.exe other-public.pem", 1,
       "BAD signature: the signature is not the publisher's"},
      {"verify relabelled.upd kv32.exe public.pem", 1,
       "BAD signature: the signature is not the publisher's"},
      {"verify p.upd _shell public.pem", 1, "REFUSED: signed for kv32.exe, not for _shell"},
      {"verify public.pem kv32.exe public.pem", 1, "REFUSED: not a package of this format"},
      {"verify half.upd kv32.exe public.pem", 4, "DAMAGED or cut short: "},
      {"verify front-cut.upd kv32.exe public.pem", 4,
       "DAMAGED or cut short: the signed header is cut short or damaged"},
      {"verify flipped.upd kv32.exe public.pem", 4, "DAMAGED or cut short: "},
      {"verify --installed 43 p.upd kv32.exe public.pem", 5,
       "OLDER: release 42 is older than the installed 43"},
      {"verify --installed 42 p.upd kv32.exe public.pem", 0, "good signature"},
      {"verify --installed 41 p.upd kv32.exe public.pem", 0, "good signature"},
      {"verify --installed x p.upd kv32.exe public.pem", 2, "must be a whole number"},
      {"verify p.upd kv32.exe private.pem", 6,
       "private.pem is a private key: verify takes the public key"},
      {"verify p.upd kv32.exe kv32.exe", 6, "kv32.exe holds no public key"},
      {"pack kv32.exe kv32.exe public.pem new.upd", 6,
       "public.pem is not a private key: pack signs with the private key"},
      {"pack kv32.exe kv32.exe private.pem p.upd", 3,
       "File already exists: p.upd (error 58); give --force to replace it"},
      {"--version", 0, "kvpublish 1.0.0."},
  };
  for (const auto& c : cases) {
    const ToolResult result = RunTool(dir, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
    // Messages are matched as fragments, so the damage cases need only their common prefix.
    EXPECT_NE(result.output.find(c.says), std::string::npos)
        << c.arguments << "\n" << result.output;
  }
  // The refused pack left the package as it was.
  EXPECT_EQ(Tool("verify --installed 42 " + dir + "p.upd kv32.exe " + dir + "public.pem"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "new.upd"));
}

TEST_F(KvpublishTest, PackReplacesAPackageOnlyWhenForced) {
  ASSERT_EQ(Tool("pack --release 1 " + dir + "kv32.exe _shell " + dir + "private.pem " + dir +
                 "s.upd"),
            0);
  // Without --force an existing output is refused with status 3 and release 1 stays, as the verify
  // below shows.
  EXPECT_EQ(Tool("pack --release 2 " + dir + "kv32.exe _shell " + dir + "private.pem " + dir +
                 "s.upd"),
            3);
  EXPECT_NE(Output(std::string(KV_KVPUBLISH) + " verify " + dir + "s.upd _shell " + dir +
                   "public.pem")
                .find("release 1\n"),
            std::string::npos);
  // --force is accepted before or after --release.
  for (const char* order : {"--force --release 2", "--release 3 --force"}) {
    EXPECT_EQ(Tool(std::string("pack ") + order + " " + dir + "kv32.exe _shell " + dir +
                   "private.pem " + dir + "s.upd"),
              0)
        << order;
  }
  EXPECT_NE(Output(std::string(KV_KVPUBLISH) + " verify " + dir + "s.upd _shell " + dir +
                   "public.pem")
                .find("release 3\n"),
            std::string::npos);
}

TEST_F(KvpublishTest, PackWarnsWhenTheClientProgramIsNoWindowsProgram) {
  // The smallest layout that passes: "MZ", the pointer at 0x3C, "PE\0\0".
  std::string program(0x40, '\0');
  program[0] = 'M';
  program[1] = 'Z';
  // 0x40 is the offset where "PE\0\0" is appended, since the program is 0x40 bytes long at this
  // point.
  program[0x3C] = 0x40;
  program += std::string("PE\0\0", 4) + std::string(200, 'x');
  std::ofstream(dir + "program.exe", std::ios::binary) << program;
  std::string pointing_outside = program;
  // The file is 0x40 + 4 + 200 = 268 bytes; changing this byte moves the pointer past them.
  pointing_outside[0x3D] = 0x7F;  // the pointer runs past the file's end
  std::ofstream(dir + "outside.exe", std::ios::binary) << pointing_outside;
  const struct {
    const char* file;
    const char* target;
    bool warned;
  } cases[] = {
      {"program.exe", "kv32.exe", false},
      {"kv32.exe", "kv32.exe", true},  // the fixture's file is no program
      {"outside.exe", "kv32.exe", true},
      {"kv32.exe", "_shell", false},  // the shell file may be anything
  };
  // Each pack writes its own numbered output, so none is refused because its output already
  // exists.
  int n = 0;
  for (const auto& c : cases) {
    const ToolResult result =
        RunTool(dir, std::string("pack ") + c.file + " " + c.target + " private.pem out" +
                         std::to_string(++n) + ".upd");
    EXPECT_EQ(result.status, 0) << c.file << " " << result.output;
    // The warning never fails the pack: every case expects status 0, and a _shell target is not
    // checked for the program layout.
    EXPECT_EQ(result.output.find("does not look like a Windows program") != std::string::npos,
              c.warned)
        << c.file << " as " << c.target << ": " << result.output;
  }
}

TEST_F(KvpublishTest, StockToolRecipeAndToolAgreeBothWays) {
  // The recipe packs release 42 for _shell and the tool verifies and unpacks it; then the recipe
  // verifies the tool's package, and refuses it for _shell.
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
