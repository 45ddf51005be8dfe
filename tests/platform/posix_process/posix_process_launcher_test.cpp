/*
 * Tests PosixProcessLauncher by having it start a small shell script written into a temp folder
 * for this process. The script writes each argument on its own line to an "args" file, then
 * creates "done", which the fixture polls for. Other tests start a missing file, a file without
 * execute bits and a folder, and read the error number from the RunTimeError that Start throws.
 * Most tests pass an empty path-mapping function to the launcher.
 */
#include "platform/posix_process/posix_process_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/run_time_error.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class PosixProcessLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps concurrent runs of the suite from sharing files.
    dir_ = fs::temp_directory_path() / ("kv-spawn-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    program_ = dir_ / "client";
    // Writes each argument on a line of its own, then marks completion.
    std::ofstream(program_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                            << (dir_ / "args").string() << "\ntouch " << (dir_ / "done").string()
                            << "\n";
    // owner_all gives the script its execute bit; without it Start would fail as in the permission
    // test.
    fs::permissions(program_, fs::perms::owner_all);
  }
  void TearDown() override {
    // Reaps every child that has already exited without blocking, so launched scripts do not
    // linger as zombies after the test.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    fs::remove_all(dir_);
  }

  // "done" is touched only after the redirect to "args" has closed, so once it exists the file
  // holds every line; at the 60 s deadline whatever is there is returned and the comparison fails
  // instead of hanging.
  std::string WaitForArguments() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir_ / "done") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(dir_ / "args");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Returns 0 when Start throws nothing, so a launch that unexpectedly succeeds fails the
  // comparison with either error number.
  int ErrorNumberOfStarting(const std::string& program) {
    PosixProcessLauncher launcher({});
    try {
      launcher.Start(program, {});
    } catch (const RunTimeError& error) {
      return error.Number();
    }
    return 0;
  }

  fs::path dir_;
  fs::path program_;
};

TEST_F(PosixProcessLauncherTest, PassesEachArgumentUnchanged) {
  PosixProcessLauncher launcher({});
  // The empty argument must come back as an empty line, and blanks inside and after arguments must
  // survive, which needs each argument passed on its own rather than through a joined command
  // line.
  launcher.Start(program_.string(), {"/fleet", "two  blanks", "\"quoted\"", "", "tail "});
  EXPECT_EQ(WaitForArguments(), "/fleet\ntwo  blanks\n\"quoted\"\n\ntail \n");
}

TEST_F(PosixProcessLauncherTest, MapsTheProgramPathFirst) {
  std::string asked;
  PosixProcessLauncher launcher([&](const std::string& path) {
    asked = path;
    return program_.string();
  });
  // The mapper receives the path exactly as given, and the program it returns is the one started.
  launcher.Start("C:\\Program Files\\KORVANDEL\\kv32.exe", {"x"});
  EXPECT_EQ(asked, "C:\\Program Files\\KORVANDEL\\kv32.exe");
  EXPECT_EQ(WaitForArguments(), "x\n");
}

TEST_F(PosixProcessLauncherTest, ReportsMissingProgramsAsFileNotFound) {
  EXPECT_EQ(ErrorNumberOfStarting((dir_ / "missing").string()), kErrFileNotFound);
  EXPECT_EQ(ErrorNumberOfStarting((dir_ / "no-folder" / "client").string()), kErrFileNotFound);
}

TEST_F(PosixProcessLauncherTest, ReportsFoldersAndNonExecutablesAsPermissionDenied) {
  // No execute bit at all: not even root may run it.
  fs::permissions(program_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ErrorNumberOfStarting(program_.string()), kErrPermissionDenied);
  // A folder also gives permission denied, not file not found.
  EXPECT_EQ(ErrorNumberOfStarting(dir_.string()), kErrPermissionDenied);
}

}  // namespace
}  // namespace kv
