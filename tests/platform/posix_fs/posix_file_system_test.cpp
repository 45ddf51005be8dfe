/*
 * Tests PosixFileSystem on a temp folder standing for drive C: searching by pattern, lengths and
 * times, and reading, writing, deleting and replacing files, each through drive paths mapped
 * without regard to case. System calls can be swapped through a SystemCalls value, which lets
 * tests fail a write or record the order of calls. The planted-link tests put symlinks, hard links
 * and pipes at names the program writes and check that no write reaches a file outside. Replace is
 * checked to keep permission bits, to raise on missing files, and to flush the data before
 * renaming and the folder after.
 */
#include "platform/posix_fs/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "support/error_number.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

// Drive C in a temp folder holding "Program Files/KORVANDEL" with two
// files and an empty "Sub" folder.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  // Each test starts with kv32.upd holding "package" (7 bytes), kv32.exe holding "MZ-program", and
  // an empty Sub folder.
  PosixFileSystemTest() {
    folder.Write("Program Files/KORVANDEL/kv32.upd", "package");
    folder.Write("Program Files/KORVANDEL/kv32.exe", "MZ-program");
    std::filesystem::create_directories(folder / "Program Files/KORVANDEL/Sub");
  }

  std::string Host(const std::string& relative) const { return folder / relative; }

  // Reads a host file directly, apart from the file system under test, so results are checked
  // without relying on it.
  static std::string Contents(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  TempFolder folder;
  // Set after folder exists and before files is built, since members are constructed in
  // declaration order.
  ScopedEnvironment drive_c{"KORVANDEL_DRIVE_C", folder.Path().string()};
  PosixFileSystem files;
};

TEST_F(PosixFileSystemTest, FindFirstFindsFilesAndFoldersByPatternWithoutRegardToCase) {
  for (const char* pattern :
       {"c:\\program files\\korvandel\\kv32.upd", "C:\\Program Files\\KORVANDEL\\KV32.UPD",
        "c:\\program files\\korvandel", "c:\\program files\\korvandel\\sub",
        "c:\\program files\\korvandel\\*.upd", "c:\\program files\\korvandel\\KV??.EXE",
        "c:\\program files\\korvandel\\*", "c:\\PROGRAM*",
        "c:\\program files\\korvandel\\kv32.*"}) {
    // The wildcards * and ? match, a lone folder name matches the folder, and case is ignored
    // throughout.
    EXPECT_TRUE(files.FindFirst(pattern)) << pattern;
  }
  for (const char* pattern :
       {"c:\\program files\\korvandel\\_shell.upd", "c:\\program files\\korvandel\\*.zip",
        "c:\\program files\\korvandel\\sub\\*", "c:\\missing\\*", "c:\\program files\\korvandel\\",
        "c:\\program files\\korvandel\\kv?.upd", ""}) {
    // ? matches exactly one character, so "kv?.upd" misses "kv32.upd"; "sub\\*" finds nothing in
    // the empty folder, and a trailing separator or an empty pattern finds nothing either.
    EXPECT_FALSE(files.FindFirst(pattern)) << pattern;
  }
}

TEST_F(PosixFileSystemTest, FindFirstTakesHostPathsExactly) {
  EXPECT_TRUE(files.FindFirst(Host("Program Files/KORVANDEL/kv32.upd")));
  EXPECT_TRUE(files.FindFirst(Host("Program Files/KORVANDEL/*.upd")));
  // Paths already on the host are used as given: case counts, both in the names and in the
  // pattern.
  EXPECT_FALSE(files.FindFirst(Host("program files/korvandel/kv32.upd")));
  EXPECT_FALSE(files.FindFirst(Host("Program Files/KORVANDEL/*.UPD")));
}

TEST_F(PosixFileSystemTest, FileLengthIsInBytesAndMissingForFoldersAndMissingFiles) {
  // Seven bytes, the length of "package"; a folder has no length.
  EXPECT_EQ(files.FileLength("c:\\program files\\korvandel\\kv32.upd"), 7);
  EXPECT_EQ(files.FileLength("c:\\program files\\korvandel\\sub"), std::nullopt);
  EXPECT_EQ(files.FileLength("c:\\program files\\korvandel\\none"), std::nullopt);
}

TEST_F(PosixFileSystemTest, ModifiedTimeIsOnTheLocalClock) {
  ScopedEnvironment tz("TZ", "EST5EDT,M3.2.0,M11.1.0");
  // tzset makes the C library pick up the changed TZ before local times are computed.
  tzset();
  // 2007-11-17 15:20:30 UTC is 10:20:30 in New York (standard time).
  const timespec times[2] = {{1195312830, 0}, {1195312830, 0}};
  // Sets both the access time and the modification time to the instant named in the comment above.
  ASSERT_EQ(utimensat(AT_FDCWD, Host("Program Files/KORVANDEL/kv32.upd").c_str(), times, 0), 0);
  EXPECT_EQ(files.ModifiedTime("c:\\program files\\korvandel\\kv32.upd"),
            (DateTime{2007, 11, 17, 10, 20, 30}));
  EXPECT_EQ(files.ModifiedTime("c:\\program files\\korvandel\\none"), std::nullopt);
}

TEST_F(PosixFileSystemTest, OpenForWriteCreatesTruncatesOrAppends) {
  const std::string path = "c:\\program files\\korvandel\\kv32.upd";
  // The returned writer is a temporary, so it is gone, and the file closed, once this statement
  // ends; false truncates the file to the new text.
  files.OpenForWrite(path, false)->Write("new", 3);
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/kv32.upd")), "new");
  {
    // true appends to what is already there; the block closes the writer before the contents are
    // read.
    auto out = files.OpenForWrite(path, true);
    out->Write("+more", 5);
    out->Sync();
  }
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/kv32.upd")), "new+more");
  // A name that does not exist yet is created.
  files.OpenForWrite("c:\\program files\\korvandel\\fresh.bin", false)->Write("x", 1);
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/fresh.bin")), "x");
}

TEST_F(PosixFileSystemTest, OpenForWriteRaisesPathNotFoundAndDiskFull) {
  EXPECT_EQ(ErrorNumberOf([&] { files.OpenForWrite("c:\\no such folder\\x.upd", false); }),
            kErrPathNotFound);
  // A file used as a folder in the path also counts as a missing path.
  EXPECT_EQ(ErrorNumberOf(
                [&] { files.OpenForWrite("c:\\program files\\korvandel\\kv32.upd\\x", false); }),
            kErrPathNotFound);
  // A folder at the name raises the access error instead.
  EXPECT_EQ(ErrorNumberOf([&] { files.OpenForWrite("c:\\program files\\korvandel\\sub", false); }),
            kErrPathFileAccess);
  // (A full disk through a failing write: a new file replaces what had
  // its name, so a device such as /dev/full is no place to try it.)
  SystemCalls full = RealSystemCalls();
  // Every write through this file system fails with ENOSPC; the error is expected from the Write
  // call and must surface as disk full.
  full.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  PosixFileSystem full_disk(full);
  EXPECT_EQ(ErrorNumberOf([&] {
              full_disk.OpenForWrite("c:\\program files\\korvandel\\x.upd", false)->Write("x", 1);
            }),
            kErrDiskFull);
}

TEST_F(PosixFileSystemTest, OpenForReadReadsToTheEndAndRaisesFileNotFound) {
  auto in = files.OpenForRead("C:\\PROGRAM FILES\\KORVANDEL\\KV32.EXE");
  // Read returns the number of bytes read and 0 at the end, so the loop gathers the whole file in
  // 64-byte pieces.
  char buffer[64];
  std::string read;
  while (const std::size_t got = in->Read(buffer, sizeof buffer)) read.append(buffer, got);
  EXPECT_EQ(read, "MZ-program");
  EXPECT_EQ(ErrorNumberOf([&] { files.OpenForRead("c:\\program files\\korvandel\\none"); }),
            kErrFileNotFound);
  // Opening a folder for reading raises the access error, not file not found.
  EXPECT_EQ(ErrorNumberOf([&] { files.OpenForRead("c:\\program files\\korvandel\\sub"); }),
            kErrPathFileAccess);
}

TEST_F(PosixFileSystemTest, DeleteRemovesFilesOnly) {
  // Case is ignored; the second delete finds nothing and returns false, and a folder is not
  // deleted.
  EXPECT_TRUE(files.Delete("c:\\program files\\korvandel\\KV32.UPD"));
  EXPECT_FALSE(std::filesystem::exists(Host("Program Files/KORVANDEL/kv32.upd")));
  EXPECT_FALSE(files.Delete("c:\\program files\\korvandel\\kv32.upd"));
  EXPECT_FALSE(files.Delete("c:\\program files\\korvandel\\sub"));
}

TEST_F(PosixFileSystemTest, ReplaceKeepsTheTargetsPermissionBits) {
  const std::string target = Host("Program Files/KORVANDEL/kv32.exe");
  // The target has 0755 and the new file 0600; after the replace the target must show 0755 with
  // the new contents, and the new name must be gone.
  ASSERT_EQ(chmod(target.c_str(), 0755), 0);
  folder.Write("Program Files/KORVANDEL/kv32.exe.new", "MZ-new-program");
  ASSERT_EQ(chmod(Host("Program Files/KORVANDEL/kv32.exe.new").c_str(), 0600), 0);

  files.Replace("c:\\program files\\korvandel\\kv32.exe.new",
                "c:\\program files\\korvandel\\kv32.exe");

  EXPECT_EQ(Contents(target), "MZ-new-program");
  EXPECT_FALSE(std::filesystem::exists(Host("Program Files/KORVANDEL/kv32.exe.new")));
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(PosixFileSystemTest, ReplaceOfAMissingTargetKeepsTheNewFilesBits) {
  folder.Write("Program Files/KORVANDEL/_shell.tmp", "shell");
  ASSERT_EQ(chmod(Host("Program Files/KORVANDEL/_shell.tmp").c_str(), 0640), 0);
  // With no target to take bits from, the new file keeps its own 0640.
  files.Replace("c:\\program files\\korvandel\\_shell.tmp", "c:\\program files\\korvandel\\_shell");
  struct stat info {};
  ASSERT_EQ(stat(Host("Program Files/KORVANDEL/_shell").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/_shell")), "shell");
}

TEST_F(PosixFileSystemTest, ReplaceRaisesWhenTheNewFileOrTheFolderIsMissing) {
  EXPECT_EQ(ErrorNumberOf([&] {
              files.Replace("c:\\program files\\korvandel\\none",
                            "c:\\program files\\korvandel\\kv32.exe");
            }),
            kErrFileNotFound);
  // A missing target folder raises path not found.
  EXPECT_EQ(ErrorNumberOf([&] {
              files.Replace("c:\\program files\\korvandel\\kv32.upd", "c:\\gone\\kv32.exe");
            }),
            kErrPathNotFound);
  // The failed replace onto kv32.exe left it as it was.
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/kv32.exe")), "MZ-program");
}

// --- Planted links ------------------------------------------------------
// A local user who can write the installation folder plants links at the
// names the program writes, aiming at a file of the user's elsewhere.

class PlantedLinkTest : public PosixFileSystemTest {
 protected:
  // The victim lies outside the installation folder and stands for a file of the user's.
  PlantedLinkTest() { folder.Write("outside/victim", "the user's own file"); }
  std::string Victim() const { return Host("outside/victim"); }
  std::string InFolder(const std::string& name) const {
    return Host("Program Files/KORVANDEL/" + name);
  }
  static std::string Drive(const std::string& name) {
    return "c:\\program files\\korvandel\\" + name;
  }
  void PlantSymlink(const std::string& name) {
    // Removes whatever is at the name first, since neither kind of link can be made over an
    // existing name.
    std::filesystem::remove(InFolder(name));
    std::filesystem::create_symlink(Victim(), InFolder(name));
  }
  void PlantHardLink(const std::string& name) {
    std::filesystem::remove(InFolder(name));
    std::filesystem::create_hard_link(Victim(), InFolder(name));
  }
  bool IsSymlink(const std::string& name) const {
    return std::filesystem::is_symlink(InFolder(name));
  }
  // Reports the victim's permission bits; a failed stat fails the test through the EXPECT.
  mode_t VictimMode() const {
    struct stat info {};
    EXPECT_EQ(stat(Victim().c_str(), &info), 0);
    return info.st_mode & 07777;
  }
};

TEST_F(PlantedLinkTest, ANewFileTakesThePlaceOfALinkAndNeverWritesThroughIt) {
  // Sets a mode that the checks below expect the victim to keep.
  chmod(Victim().c_str(), 0600);
  for (const bool symbolic : {true, false}) {
    symbolic ? PlantSymlink("kv32.upd.download") : PlantHardLink("kv32.upd.download");
    // A truncating write at a name that is a link must replace the link with a new plain file and
    // leave the victim's contents and mode alone.
    files.OpenForWrite(Drive("kv32.upd.download"), false)->Write("forged", 6);
    EXPECT_EQ(Contents(Victim()), "the user's own file") << symbolic;
    EXPECT_EQ(VictimMode(), 0600u) << symbolic;
    EXPECT_FALSE(IsSymlink("kv32.upd.download")) << symbolic;
    EXPECT_EQ(Contents(InFolder("kv32.upd.download")), "forged") << symbolic;
  }
  // A link that points nowhere would otherwise create the file it names.
  std::filesystem::remove(InFolder("kv32.upd.download"));
  // A dangling link aiming outside the folder; writing at its name must not create the file it
  // points to.
  std::filesystem::create_symlink(Host("outside/made-by-link"), InFolder("kv32.upd.download"));
  files.OpenForWrite(Drive("kv32.upd.download"), false)->Write("x", 1);
  EXPECT_FALSE(std::filesystem::exists(Host("outside/made-by-link")));
}

TEST_F(PlantedLinkTest, AppendingRefusesALinkOrAFileWithASecondName) {
  // Each planted thing must make appending fail with the access error and leave the victim as it
  // was: a symlink, a second name of the victim, or a pipe.
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"symlink", [this] { PlantSymlink("kv32.upd.download"); }},
      {"hard link", [this] { PlantHardLink("kv32.upd.download"); }},
      {"pipe",
       [this] {
         std::filesystem::remove(InFolder("kv32.upd.download"));
         // On failure, ASSERT returns from the lambda only.
         ASSERT_EQ(mkfifo(InFolder("kv32.upd.download").c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    c.plant();
    EXPECT_EQ(ErrorNumberOf([&] { files.OpenForWrite(Drive("kv32.upd.download"), true); }),
              kErrPathFileAccess)
        << c.what;
    EXPECT_EQ(Contents(Victim()), "the user's own file") << c.what;
  }
  // A plain file of one name is continued.
  std::filesystem::remove(InFolder("kv32.upd.download"));
  folder.Write("Program Files/KORVANDEL/kv32.upd.download", "part");
  // A plain file with a single name is appended to, not replaced.
  files.OpenForWrite(Drive("kv32.upd.download"), true)->Write("+rest", 5);
  EXPECT_EQ(Contents(InFolder("kv32.upd.download")), "part+rest");
}

TEST_F(PlantedLinkTest, ReplaceMovesNoLinkIntoPlaceAndReplacesALinkAtTheTarget) {
  chmod(Victim().c_str(), 0600);
  // A link at the new file's name: refused, the target stays as it was.
  PlantSymlink("kv32.exe.new");
  // A link at the new file's name must not be renamed into place: the replace raises, and kv32.exe
  // keeps its contents and stays a plain file.
  EXPECT_EQ(ErrorNumberOf([&] { files.Replace(Drive("kv32.exe.new"), Drive("kv32.exe")); }),
            kErrPathFileAccess);
  EXPECT_EQ(Contents(InFolder("kv32.exe")), "MZ-program");
  EXPECT_FALSE(IsSymlink("kv32.exe"));

  // A link at the target: the link itself is replaced, and its target's
  // bits are not taken over.
  std::filesystem::remove(InFolder("kv32.exe.new"));
  folder.Write("Program Files/KORVANDEL/kv32.exe.new", "MZ-new-program");
  chmod(InFolder("kv32.exe.new").c_str(), 0750);
  // Now the target itself is a link to the victim; the rename replaces the link, so the victim
  // keeps its contents and its 0600.
  PlantSymlink("kv32.exe");
  files.Replace(Drive("kv32.exe.new"), Drive("kv32.exe"));
  EXPECT_FALSE(IsSymlink("kv32.exe"));
  EXPECT_EQ(Contents(InFolder("kv32.exe")), "MZ-new-program");
  EXPECT_EQ(Contents(Victim()), "the user's own file");
  EXPECT_EQ(VictimMode(), 0600u);
  struct stat info {};
  // lstat looks at the name itself; the 0750 is the new file's, not the 0600 of the file the link
  // pointed to.
  ASSERT_EQ(lstat(InFolder("kv32.exe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
}

// --- The order of the writes ---------------------------------------------

// The calls a replace makes, as the disk sees them: the new file's data
// must be on the disk before its name takes the target's place, and the
// folder after, or a power loss could leave an empty or an old target.
TEST_F(PosixFileSystemTest, ReplaceFlushesTheDataThenRenamesThenFlushesTheFolder) {
  std::vector<std::string> log;
  // Maps each descriptor opened through the recording calls to its file name, so the fsync entries
  // can name what they flush.
  std::map<int, std::string> names;
  SystemCalls recording = RealSystemCalls();
  recording.open = [&](const char* path, int flags, mode_t mode) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0) names[fd] = std::filesystem::path(path).filename().string();
    return fd;
  };
  // Each call is logged and then passed on to the real system call, so the replace still takes
  // place.
  recording.fsync = [&](int fd) {
    log.push_back("fsync " + names[fd]);
    return ::fsync(fd);
  };
  recording.rename = [&](const char* from, const char* to) {
    log.push_back("rename " + std::filesystem::path(from).filename().string() + " " +
                  std::filesystem::path(to).filename().string());
    return ::rename(from, to);
  };
  PosixFileSystem recorded(recording);
  {
    // The log covers this write too, and the expected list holds no entry from it, so writing and
    // closing make neither an fsync nor a rename.
    auto out = recorded.OpenForWrite("c:\\program files\\korvandel\\kv32.exe.new", false);
    out->Write("MZ-new-program", 14);
  }
  recorded.Replace("c:\\program files\\korvandel\\kv32.exe.new",
                   "c:\\program files\\korvandel\\kv32.exe");
  // The last fsync is of the folder that holds both names.
  EXPECT_EQ(log, (std::vector<std::string>{"fsync kv32.exe.new", "rename kv32.exe.new kv32.exe",
                                           "fsync KORVANDEL"}));
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/kv32.exe")), "MZ-new-program");
}

TEST_F(PosixFileSystemTest, HostPathIsTheMappedPath) {
  EXPECT_EQ(files.HostPath("c:\\program files\\korvandel\\kv32.exe"),
            Host("Program Files/KORVANDEL/kv32.exe"));
}

}  // namespace
}  // namespace kv
