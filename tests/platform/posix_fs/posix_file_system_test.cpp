#include "platform/posix_fs/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/run_time_error.h"
#include "support/error_number.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

// Drive C in a temp folder holding "Program Files/KORVANDEL" with two
// files and an empty "Sub" folder.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  PosixFileSystemTest() {
    folder.Write("Program Files/KORVANDEL/kv32.upd", "package");
    folder.Write("Program Files/KORVANDEL/kv32.exe", "MZ-program");
    std::filesystem::create_directories(folder / "Program Files/KORVANDEL/Sub");
  }

  std::string Host(const std::string& relative) const { return folder / relative; }

  static std::string Contents(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  TempFolder folder;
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
    EXPECT_TRUE(files.FindFirst(pattern)) << pattern;
  }
  for (const char* pattern :
       {"c:\\program files\\korvandel\\_shell.upd", "c:\\program files\\korvandel\\*.zip",
        "c:\\program files\\korvandel\\sub\\*", "c:\\missing\\*", "c:\\program files\\korvandel\\",
        "c:\\program files\\korvandel\\kv?.upd", ""}) {
    EXPECT_FALSE(files.FindFirst(pattern)) << pattern;
  }
}

TEST_F(PosixFileSystemTest, FindFirstTakesHostPathsExactly) {
  EXPECT_TRUE(files.FindFirst(Host("Program Files/KORVANDEL/kv32.upd")));
  EXPECT_TRUE(files.FindFirst(Host("Program Files/KORVANDEL/*.upd")));
  EXPECT_FALSE(files.FindFirst(Host("program files/korvandel/kv32.upd")));
  EXPECT_FALSE(files.FindFirst(Host("Program Files/KORVANDEL/*.UPD")));
}

TEST_F(PosixFileSystemTest, FileLengthIsInBytesAndMissingForFoldersAndMissingFiles) {
  EXPECT_EQ(files.FileLength("c:\\program files\\korvandel\\kv32.upd"), 7);
  EXPECT_EQ(files.FileLength("c:\\program files\\korvandel\\sub"), std::nullopt);
  EXPECT_EQ(files.FileLength("c:\\program files\\korvandel\\none"), std::nullopt);
}

TEST_F(PosixFileSystemTest, ModifiedTimeIsOnTheLocalClock) {
  ScopedEnvironment tz("TZ", "EST5EDT,M3.2.0,M11.1.0");
  tzset();
  // 2007-11-17 15:20:30 UTC is 10:20:30 in New York (standard time).
  const timespec times[2] = {{1195312830, 0}, {1195312830, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("Program Files/KORVANDEL/kv32.upd").c_str(), times, 0), 0);
  EXPECT_EQ(files.ModifiedTime("c:\\program files\\korvandel\\kv32.upd"),
            (DateTime{2007, 11, 17, 10, 20, 30}));
  EXPECT_EQ(files.ModifiedTime("c:\\program files\\korvandel\\none"), std::nullopt);
}

TEST_F(PosixFileSystemTest, OpenForWriteCreatesTruncatesOrAppends) {
  const std::string path = "c:\\program files\\korvandel\\kv32.upd";
  files.OpenForWrite(path, false)->Write("new", 3);
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/kv32.upd")), "new");
  {
    auto out = files.OpenForWrite(path, true);
    out->Write("+more", 5);
    out->Sync();
  }
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/kv32.upd")), "new+more");
  files.OpenForWrite("c:\\program files\\korvandel\\fresh.bin", false)->Write("x", 1);
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/fresh.bin")), "x");
}

TEST_F(PosixFileSystemTest, OpenForWriteRaisesPathNotFoundAndDiskFull) {
  EXPECT_EQ(ErrorNumberOf([&] { files.OpenForWrite("c:\\no such folder\\x.upd", false); }),
            kErrPathNotFound);
  EXPECT_EQ(ErrorNumberOf(
                [&] { files.OpenForWrite("c:\\program files\\korvandel\\kv32.upd\\x", false); }),
            kErrPathNotFound);
  EXPECT_EQ(ErrorNumberOf([&] { files.OpenForWrite("c:\\program files\\korvandel\\sub", false); }),
            kErrPathFileAccess);
  EXPECT_EQ(ErrorNumberOf([&] { files.OpenForWrite("/dev/full", false)->Write("x", 1); }),
            kErrDiskFull);
}

TEST_F(PosixFileSystemTest, OpenForReadReadsToTheEndAndRaisesFileNotFound) {
  auto in = files.OpenForRead("C:\\PROGRAM FILES\\KORVANDEL\\KV32.EXE");
  char buffer[64];
  std::string read;
  while (const std::size_t got = in->Read(buffer, sizeof buffer)) read.append(buffer, got);
  EXPECT_EQ(read, "MZ-program");
  EXPECT_EQ(ErrorNumberOf([&] { files.OpenForRead("c:\\program files\\korvandel\\none"); }),
            kErrFileNotFound);
  EXPECT_EQ(ErrorNumberOf([&] { files.OpenForRead("c:\\program files\\korvandel\\sub"); }),
            kErrPathFileAccess);
}

TEST_F(PosixFileSystemTest, DeleteRemovesFilesOnly) {
  EXPECT_TRUE(files.Delete("c:\\program files\\korvandel\\KV32.UPD"));
  EXPECT_FALSE(std::filesystem::exists(Host("Program Files/KORVANDEL/kv32.upd")));
  EXPECT_FALSE(files.Delete("c:\\program files\\korvandel\\kv32.upd"));
  EXPECT_FALSE(files.Delete("c:\\program files\\korvandel\\sub"));
}

TEST_F(PosixFileSystemTest, ReplaceKeepsTheTargetsPermissionBits) {
  const std::string target = Host("Program Files/KORVANDEL/kv32.exe");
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
  EXPECT_EQ(ErrorNumberOf([&] {
              files.Replace("c:\\program files\\korvandel\\kv32.upd", "c:\\gone\\kv32.exe");
            }),
            kErrPathNotFound);
  EXPECT_EQ(Contents(Host("Program Files/KORVANDEL/kv32.exe")), "MZ-program");
}

TEST_F(PosixFileSystemTest, HostPathIsTheMappedPath) {
  EXPECT_EQ(files.HostPath("c:\\program files\\korvandel\\kv32.exe"),
            Host("Program Files/KORVANDEL/kv32.exe"));
}

}  // namespace
}  // namespace kv
