/*
 * Tests the run log. PosixRunLog makes its folder and the KORVANDEL.log file in it, stamps each
 * written line with the time and the process id, appends across runs, and moves a full log to
 * KORVANDEL.log.1. Two processes writing at once produce whole lines without tearing each other's,
 * and whatever is planted at the folder or file name is neither written through nor allowed to
 * raise. DefaultRunLogFolder picks the folder from the environment.
 */
#include "platform/posix_fs/posix_run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "support/temp_folder.h"

namespace kv {
namespace {

// Reads a file directly; a missing file gives an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts newline characters, one per written line.
int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(PosixRunLog, MakesItsFolderForTheUserAloneAndStampsEachLine) {
  TempFolder folder;
  // Several levels deep, none of which exist yet, so the log must make them all.
  const std::string log_folder = folder / "state/deeper/KORVANDEL";
  {
    PosixRunLog log(log_folder);
    log.Write("first");
    log.Write("second\rline");
  }
  // The folder is for the user alone (0700), and the file is readable only by the user (0600).
  struct stat info {};
  ASSERT_EQ(stat(log_folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((log_folder + "/KORVANDEL.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = Read(log_folder + "/KORVANDEL.log");
  const std::string pid = std::to_string(getpid());
  // Each line starts with a date and a time to the millisecond, then this process's id in brackets
  // and a space.
  const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[" + pid + "\\] ");
  EXPECT_TRUE(std::regex_search(text, line)) << text;
  EXPECT_NE(text.find("] first\n"), std::string::npos) << text;
  // The carriage return inside the event became " / ", which keeps the event on one line.
  EXPECT_NE(text.find("] second / line\n"), std::string::npos) << text;
  // A later run appends.
  PosixRunLog(log_folder).Write("third");
  // Three lines: the two from before plus the later run's.
  EXPECT_EQ(Lines(Read(log_folder + "/KORVANDEL.log")), 3);
}

TEST(PosixRunLog, KeepsOneOlderFileWhenTheLogOutgrowsItsLimit) {
  TempFolder folder;
  const std::string event(60, 'e');  // about 100 bytes a line
  {
    // A limit of 1000 bytes; 25 lines of about 100 bytes overflow it more than twice.
    PosixRunLog log(folder.Path().string(), 1000);
    for (int i = 0; i < 25; ++i) log.Write(event + std::to_string(i));
  }
  const std::string current = Read(folder / "KORVANDEL.log");
  const std::string older = Read(folder / "KORVANDEL.log.1");
  // Both files stay within the limit, and the older one holding over 800 bytes shows it was moved
  // out when nearly full.
  EXPECT_LE(current.size(), 1000u);
  EXPECT_LE(older.size(), 1000u);
  EXPECT_GT(older.size(), 800u);
  EXPECT_NE(current.find(event + "24\n"), std::string::npos);
  // Exactly two entries in the folder: only one older file is kept, so no .log.2 appears.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

TEST(PosixRunLog, TwoRunsAtOnceInterleaveWholeLines) {
  TempFolder folder;
  const std::string event(200, 'x');
  // The child and this process each write 500 lines of over 200 bytes to the same file at the same
  // time.
  const pid_t child = fork();
  if (child == 0) {
    PosixRunLog log(folder.Path().string());
    for (int i = 0; i < 500; ++i) log.Write("child " + event);
    // _exit leaves the forked copy without running the test framework's exit handlers.
    _exit(0);
  }
  {
    PosixRunLog log(folder.Path().string());
    for (int i = 0; i < 500; ++i) log.Write("parent " + event);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::string text = Read(folder / "KORVANDEL.log");
  // No line was lost: 500 came from each process.
  EXPECT_EQ(Lines(text), 1000);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    // Each line ends with one whole event, so no write was cut into or split by the other.
    EXPECT_TRUE(line.ends_with("child " + event) || line.ends_with("parent " + event)) << line;
    start = end + 1;
  }
}

TEST(PosixRunLog, NeverWritesThroughWhatIsPlantedInItsPlace) {
  TempFolder folder;
  const std::string victim = folder.Write("victim", "keep");
  // Each case plants something at the log folder or file name before the log is made: a symlink to
  // the victim, a dangling symlink, a hard link to the victim, a symlink as the folder, or a pipe.
  const struct {
    const char* name;
    void (*plant)(const TempFolder& folder, const std::string& log_folder,
                  const std::string& victim);
  } cases[] = {
      {"a link as the log",
       [](const TempFolder&, const std::string& log_folder, const std::string& victim) {
         std::filesystem::create_directories(log_folder);
         std::filesystem::create_symlink(victim, log_folder + "/KORVANDEL.log");
       }},
      {"a dangling link as the log",
       [](const TempFolder& f, const std::string& log_folder, const std::string&) {
         std::filesystem::create_directories(log_folder);
         std::filesystem::create_symlink(f / "created-through-link", log_folder + "/KORVANDEL.log");
       }},
      {"a second name of another file as the log",
       [](const TempFolder&, const std::string& log_folder, const std::string& victim) {
         std::filesystem::create_directories(log_folder);
         std::filesystem::create_hard_link(victim, log_folder + "/KORVANDEL.log");
       }},
      {"a link as the folder",
       [](const TempFolder& f, const std::string& log_folder, const std::string&) {
         std::filesystem::create_directories(f / "elsewhere");
         std::filesystem::create_symlink(f / "elsewhere", log_folder);
       }},
      {"a pipe as the log",
       [](const TempFolder&, const std::string& log_folder, const std::string&) {
         std::filesystem::create_directories(log_folder);
         mkfifo((log_folder + "/KORVANDEL.log").c_str(), 0600);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh folder for each case, so one plant does not affect the next.
    const std::string log_folder = folder / ("log" + std::to_string(++n));
    c.plant(folder, log_folder, victim);
    PosixRunLog log(log_folder);
    log.Write("planted?");  // returns: nothing is raised, nothing waits
    log.Write("again");
    // The victim keeps its text, nothing is made through the dangling link, and nothing lands in
    // the folder that the folder link points to.
    EXPECT_EQ(Read(victim), "keep") << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder / "created-through-link")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere/KORVANDEL.log")) << c.name;
  }
}

TEST(PosixRunLog, ALogThatCannotBeMadeIsPassedOver) {
  TempFolder folder;
  const std::string file = folder.Write("a-file", "x");
  PosixRunLog log(file + "/KORVANDEL");  // below a plain file: no folder can be made
  // Writing with no log to write to returns without raising and leaves the plain file alone.
  log.Write("nowhere to go");
  EXPECT_EQ(Read(file), "x");
}

TEST(DefaultRunLogFolder, IsInTheUsersStateFolder) {
  ScopedEnvironment home("HOME", "/home/someone");
  {
    ScopedEnvironment state("XDG_STATE_HOME", "/state");
    // XDG_STATE_HOME wins when it is set.
    EXPECT_EQ(DefaultRunLogFolder(), "/state/KORVANDEL");
  }
  ScopedEnvironment state("XDG_STATE_HOME", std::nullopt);
  // Without it, the folder goes under HOME's .local/state.
  EXPECT_EQ(DefaultRunLogFolder(), "/home/someone/.local/state/KORVANDEL");
}

}  // namespace
}  // namespace kv
