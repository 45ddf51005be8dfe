// The publisher tool's deltas end to end, and against the stock-tool recipe
// of docs/package-format.md (both ways).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/temp_folder.h"

namespace kv {
namespace {

// Every test starts in a fresh temporary folder holding old.exe, new.exe, a key pair and kv32.upd,
// a package of old.exe as release 100 for the target kv32.exe; the deltas the tests make start
// from that package.
class KvpublishDeltaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = folder.Path().string() + "/";
    // The fixed seed gives the same bytes, sizes and hashes on every run, and random bytes barely
    // compress, so only reuse of old.exe can keep a delta small.
    std::mt19937 random(29);
    std::string old_file(400000, '\0');
    for (char& c : old_file) c = static_cast<char>(random() & 0xff);
    std::string new_file = old_file;
    // Overwriting 300 bytes at offset 1000 keeps the length at 400000.
    new_file.replace(1000, 300, std::string(300, 'N'));
    // The inserted text has 29 characters, so new.exe is 400029 bytes, the length the verify
    // output must print.
    new_file.insert(200000, "a new function in release 101");
    Write("old.exe", old_file);
    Write("new.exe", new_file);
    ASSERT_EQ(Tool("keygen private.pem public.pem"), 0);
    // Release 100 is the release the deltas start from: 101 is the first a delta may carry, and
    // 100 or 99 are refused.
    ASSERT_EQ(Tool("pack --release 100 old.exe kv32.exe private.pem kv32.upd"), 0);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + name, std::ios::binary) << bytes;
  }
  // Exit status of a command run in the test's folder (output discarded).
  int Shell(const std::string& command) {
    // The braces make the redirection cover the whole command, so nothing of a compound command
    // with && or its own redirections reaches the test's output.
    const int status =
        std::system(("cd " + dir + " && { " + command + "; } >/dev/null 2>&1").c_str());
    // A command ended by a signal gives -1, which matches no exit status a test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Tool(const std::string& arguments) { return Shell(std::string(KV_KVPUBLISH) + " " + arguments); }
  int Stock(const std::string& arguments) {
    return Shell("bash " + std::string(KV_SOURCE_DIR) + "/tests/tools/stock_delta.sh " + arguments);
  }
  std::string Output(const std::string& arguments) {
    std::string text;
    const std::string command = "cd " + dir + " && " + KV_KVPUBLISH + " " + arguments + " 2>/dev/null";
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
      ::pclose(pipe);
    }
    return text;
  }
  // sha256sum prints the 64-character hex digest first; the zeroed 65th byte ends the string, and
  // shorter output leaves an empty result that fails any comparison.
  std::string Sha256Of(const std::string& name) {
    std::string text;
    if (std::FILE* pipe = ::popen(("sha256sum " + dir + name).c_str(), "r")) {
      char buffer[65] = {};
      if (std::fread(buffer, 1, 64, pipe) == 64) text = buffer;
      ::pclose(pipe);
    }
    return text;
  }

  TempFolder folder;
  std::string dir;
};

TEST_F(KvpublishDeltaTest, ADeltaTurnsTheInstalledFileIntoTheNewOne) {
  ASSERT_EQ(Tool("delta --release 101 kv32.upd new.exe kv32.exe private.pem kv32.upd.from-100"), 0);
  // A full package of 400029 random bytes would be near that size; only a delta that reuses
  // old.exe stays under 5000.
  EXPECT_LT(std::filesystem::file_size(dir + "kv32.upd.from-100"), 5000u)
      << "a small change makes a small delta";
  // Given the installed file old.exe and an output name, verify applies the delta and writes
  // made.exe.
  EXPECT_EQ(Tool("verify kv32.upd.from-100 kv32.exe public.pem old.exe made.exe"), 0);
  EXPECT_EQ(Shell("cmp made.exe new.exe"), 0);
  // The header prints the from-sha256 of the file the delta starts from, then the sha256 and
  // length of the file it makes.
  EXPECT_EQ(Output("verify kv32.upd.from-100 kv32.exe public.pem"),
            "format delta 1\ntarget kv32.exe\nfrom-release 100\nfrom-sha256 " +
                Sha256Of("old.exe") + "\nrelease 101\nlength 400029\nsha256 " +
                Sha256Of("new.exe") + "\nmethod zstd-patch-from\ngood signature\n");
}

TEST_F(KvpublishDeltaTest, VerifyRefusesADeltaThatDoesNotFit) {
  ASSERT_EQ(Tool("delta --release 101 kv32.upd new.exe kv32.exe private.pem d"), 0);
  ASSERT_EQ(Tool("keygen other.pem other-public.pem"), 0);
  // cut is the delta less its last 3 bytes.
  ASSERT_EQ(Shell("head -c $(( $(stat -c %s d) - 3 )) d > cut"), 0);
  // flipped has the byte 40 bytes before its end overwritten with 'x'; conv=notrunc keeps its
  // length.
  ASSERT_EQ(Shell("cp d flipped && printf x | dd of=flipped bs=1 seek=$(( $(stat -c %s d) - 40 )) "
                  "conv=notrunc"),
            0);
  const struct {
    const char* arguments;
    const char* problem;
  } cases[] = {
      {"verify d _shell public.pem", "for another target"},
      {"verify d kv32.exe other-public.pem", "not the publisher's"},
      {"verify d kv32.exe public.pem new.exe", "not the one the delta starts from"},
      {"verify cut kv32.exe public.pem old.exe", "ends before"},
      {"verify flipped kv32.exe public.pem old.exe", "corrupt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tool(c.arguments), 1) << c.arguments;
    // Tool discards the message, so Output runs the command again to find it; the failure text
    // runs it a third time.
    EXPECT_NE(Output(c.arguments).find(c.problem), std::string::npos)
        << c.arguments << ":\n" << Output(c.arguments);
  }
}

TEST_F(KvpublishDeltaTest, BadRequestsFailWithTheirStatus) {
  ASSERT_EQ(Tool("pack --release 100 old.exe _shell private.pem shell.upd"), 0);
  // damaged.upd is kv32.upd with the lowest bit flipped in the byte 10 from its end.
  Write("damaged.upd", [&] {
    std::ifstream in(dir + "kv32.upd", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    bytes[bytes.size() - 10] = static_cast<char>(bytes[bytes.size() - 10] ^ 1);
    return bytes;
  }());
  // Status 2 marks a malformed command line (missing arguments, an unknown target, a bad release
  // value); 3 marks a well-formed request whose files or releases cannot be used.
  const struct {
    const char* arguments;
    int status;
  } cases[] = {
      {"delta", 2},
      {"delta kv32.upd new.exe kv32.exe private.pem", 2},
      {"delta kv32.upd new.exe client.exe private.pem d", 2},
      {"delta --release kv32.upd new.exe kv32.exe private.pem d", 2},
      {"delta --release -5 kv32.upd new.exe kv32.exe private.pem d", 2},
      {"delta --release 100 kv32.upd new.exe kv32.exe private.pem d", 3},  // not above 100
      {"delta --release 99 kv32.upd new.exe kv32.exe private.pem d", 3},
      {"delta --release 101 shell.upd new.exe kv32.exe private.pem d", 3},  // other target
      {"delta --release 101 damaged.upd new.exe kv32.exe private.pem d", 3},
      {"delta --release 101 new.exe new.exe kv32.exe private.pem d", 3},  // not a package
      {"delta --release 101 absent.upd new.exe kv32.exe private.pem d", 3},
      {"delta --release 101 kv32.upd absent.exe kv32.exe private.pem d", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tool(c.arguments), c.status) << c.arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "d")) << "no delta left by a refused request";
  // Without --release it is the time now, above any release packed earlier.
  EXPECT_EQ(Tool("delta kv32.upd new.exe kv32.exe private.pem now"), 0);
  // The delta made without --release still starts from release 100, so old.exe is the file to
  // verify it against.
  EXPECT_EQ(Tool("verify now kv32.exe public.pem old.exe"), 0);
}

TEST_F(KvpublishDeltaTest, StockToolRecipeAndToolAgreeBothWays) {
  // The recipe makes stock from old.exe at release 100 to new.exe at release 101; the tool must
  // accept and apply it, and the recipe must in turn accept the tool's delta but refuse it for a
  // wrong target or starting file.
  ASSERT_EQ(Stock("make old.exe 100 new.exe kv32.exe private.pem stock 101"), 0);
  EXPECT_EQ(Tool("verify stock kv32.exe public.pem old.exe made.exe"), 0);
  EXPECT_EQ(Shell("cmp made.exe new.exe"), 0);

  ASSERT_EQ(Tool("delta --release 101 kv32.upd new.exe kv32.exe private.pem tool"), 0);
  EXPECT_EQ(Stock("verify tool kv32.exe public.pem old.exe"), 0);
  EXPECT_NE(Stock("verify tool _shell public.pem old.exe"), 0);
  EXPECT_NE(Stock("verify tool kv32.exe public.pem new.exe"), 0);
  // A full package is never taken for a delta, by either side.
  EXPECT_NE(Stock("verify kv32.upd kv32.exe public.pem old.exe"), 0);
}

}  // namespace
}  // namespace kv
