/*
 * Tests the per-folder installation lock across processes. OtherLauncher forks a child that tries
 * the lock once, reports the result through one pipe, and holds the lock until a second pipe
 * closes or a set time passes. The tests then call TryTake from this process with a wait in
 * milliseconds and check for kTaken, kBusy or kUnavailable, and how long the wait took. The lock
 * lives in a KORVANDEL.lock file inside the folder, reached by either the host path or the drive
 * path.
 */
#include "platform/posix_fs/posix_installation_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/temp_folder.h"

// Needed to hand the current environment to posix_spawnp.
extern char** environ;

namespace kv {
namespace {

using Result = InstallationLock::Result;
using Clock = std::chrono::steady_clock;

// Another launcher: a process of its own that takes the lock of `folder`,
// says so, holds it until its input closes (or, with `hold_ms`, that long
// at most) and ends.
class OtherLauncher {
 public:
  OtherLauncher(const std::string& folder, int hold_ms = -1) {
    // told carries one byte from the child to the parent; hold is never written to, and the child
    // only waits for its end to close.
    int told[2], hold[2];
    if (pipe(told) != 0 || pipe(hold) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      // The child closes its copy of hold's write end; otherwise its read below would never see
      // the end.
      close(told[0]);
      close(hold[1]);
      PosixInstallationLock lock;
      const char taken = lock.TryTake(folder, 0) == Result::kTaken ? 'T' : 'F';
      // 'T' or 'F' tells whether the lock was taken; if the write fails, the child exits with 2
      // and the parent reads nothing.
      if (write(told[1], &taken, 1) != 1) _exit(2);
      if (hold_ms >= 0) {
        usleep(static_cast<useconds_t>(hold_ms) * 1000);
      } else {
        char ignored;
        while (read(hold[0], &ignored, 1) > 0) {
        }
      }
      // _exit skips the test framework's exit handlers and the destructors of this forked copy of
      // the test process.
      _exit(0);
    }
    // The parent closes its copy of told's write end, so the read below returns 0 instead of
    // waiting if the child ends without writing.
    close(told[1]);
    close(hold[0]);
    hold_fd_ = hold[1];
    char taken = 0;
    // Blocks until the child has tried the lock, so Took is settled when the constructor returns.
    took_ = read(told[0], &taken, 1) == 1 && taken == 'T';
    close(told[0]);
  }
  ~OtherLauncher() { End(); }
  bool Took() const { return took_; }
  // Closing the hold pipe lets a waiting child end, and waitpid then waits until it is gone;
  // setting both to -1 makes a second call, as from the destructor, do nothing.
  void End() {
    if (hold_fd_ >= 0) close(hold_fd_);
    hold_fd_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_fd_ = -1;
  bool took_ = false;
};

class PosixInstallationLockTest : public ::testing::Test {
 protected:
  PosixInstallationLockTest() { std::filesystem::create_directories(Folder()); }
  std::string Folder() const { return folder_ / "Program Files/KORVANDEL"; }
  std::string LockFile() const { return Folder() + "/KORVANDEL.lock"; }

  TempFolder folder_;
  ScopedEnvironment drive_c_{"KORVANDEL_DRIVE_C", folder_.Path().string()};
};

TEST_F(PosixInstallationLockTest, ASecondProcessWaitsTheWholeWaitThenIsBusy) {
  OtherLauncher first(Folder());
  ASSERT_TRUE(first.Took());
  PosixInstallationLock second;
  const auto start = Clock::now();
  // While the other process holds the lock, the wait lasts its whole 300 ms and then reports busy.
  EXPECT_EQ(second.TryTake(Folder(), 300), Result::kBusy);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(second.TryTake(Folder(), 0), Result::kBusy);
  // Once the child has ended, the lock is free at once with no wait.
  first.End();
  EXPECT_EQ(second.TryTake(Folder(), 0), Result::kTaken);
  // While held here, no other process gets it.
  OtherLauncher third(Folder());
  // The lock is now held in this process, so the new child's try fails.
  EXPECT_FALSE(third.Took());
}

TEST_F(PosixInstallationLockTest, TheWaitEndsAsSoonAsTheOtherProcessLetsGo) {
  OtherLauncher first(Folder(), 300);
  ASSERT_TRUE(first.Took());
  PosixInstallationLock second;
  const auto start = Clock::now();
  // The child lets go after about 300 ms; the 30 s bound shows that the 60 s wait ended then
  // rather than running out.
  EXPECT_EQ(second.TryTake(Folder(), 60000), Result::kTaken);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
}

TEST_F(PosixInstallationLockTest, TheDrivePathOfTheFolderNamesTheSameLock) {
  OtherLauncher first(Folder());
  ASSERT_TRUE(first.Took());
  PosixInstallationLock second;
  // The drive path, with a trailing separator, names the same lock the child holds.
  EXPECT_EQ(second.TryTake("C:\\Program Files\\KORVANDEL\\", 0), Result::kBusy);
  // The lock is a plain KORVANDEL.lock file in the folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(LockFile()));
}

// The client the launcher starts may run for hours: it must not keep the
// next launcher from updating.
TEST_F(PosixInstallationLockTest, AProgramStartedWhileTheLockIsHeldDoesNotHoldIt) {
  pid_t client = -1;
  {
    PosixInstallationLock lock;
    ASSERT_EQ(lock.TryTake(Folder(), 0), Result::kTaken);
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
    // The program is started while the lock is held, and the lock object ends before the program
    // does.
    ASSERT_EQ(posix_spawnp(&client, "sleep", nullptr, nullptr, argv, environ), 0);
  }
  PosixInstallationLock next;
  // The started program is still running, yet the lock is free, so it did not keep the lock.
  EXPECT_EQ(next.TryTake(Folder(), 0), Result::kTaken);
  // Ends and reaps the program started above.
  kill(client, SIGKILL);
  waitpid(client, nullptr, 0);
}

TEST_F(PosixInstallationLockTest, NoLockWhereNoPlainLockFileCanBeOpened) {
  folder_.Write("outside/victim", "the user's own file");
  // No case leaves a plain file that can be opened at the lock's name: the folder is missing, or
  // the name holds a folder, a link, a dangling link or a pipe.
  const struct {
    const char* what;
    std::string folder;
    std::function<void()> plant;
  } cases[] = {
      {"missing folder", Folder() + "/none", [] {}},
      {"folder at the name", Folder(), [&] { std::filesystem::create_directory(LockFile()); }},
      {"link at the name", Folder(),
       [&] { std::filesystem::create_symlink(folder_ / "outside/victim", LockFile()); }},
      {"dangling link at the name", Folder(),
       [&] { std::filesystem::create_symlink(folder_ / "outside/made", LockFile()); }},
      {"pipe at the name", Folder(), [&] { ASSERT_EQ(mkfifo(LockFile().c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    // Clears the previous case's plant, a folder included, before the next one.
    std::filesystem::remove_all(LockFile());
    c.plant();
    PosixInstallationLock lock;
    // Even with a 1000 ms wait these report kUnavailable, not busy.
    EXPECT_EQ(lock.TryTake(c.folder, 1000), Result::kUnavailable) << c.what;
  }
  // Nothing was created through the dangling link, and the victim's text is unchanged.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "outside/made"));
  std::ifstream in(folder_ / "outside/victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
}

}  // namespace
}  // namespace kv
