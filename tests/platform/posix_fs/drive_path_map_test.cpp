/*
 * Tests the mapping from drive paths such as "c:\\x" to host paths. IsDrivePath picks such paths
 * out, DriveRootFolder finds the host folder standing for a drive from the environment, and
 * MapDrivePath walks each component against what exists there, matching without regard to case.
 */
#include "platform/posix_fs/drive_path_map.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace kv {
namespace {

TEST(IsDrivePath, NeedsALetterAndAColon) {
  // A letter and a colon at the start suffice, whatever follows; a digit, a leading colon or a
  // share path does not count.
  for (const char* path : {"c:\\x", "C:/x", "z:", "d:relative"})
    EXPECT_TRUE(IsDrivePath(path)) << path;
  for (const char* path : {"", "c", "/tmp/c:", "1:\\x", "\\\\server\\share", ":c"}) {
    EXPECT_FALSE(IsDrivePath(path)) << path;
  }
}

TEST(DriveRootFolder, PrefersTheDriveVariableThenTheDataFolderThenHome) {
  ScopedEnvironment home("HOME", "/home/someone");
  ScopedEnvironment drive_c("KORVANDEL_DRIVE_C", "/srv/c/");
  // Unsets the D variable, so drive D has to fall back.
  ScopedEnvironment drive_d("KORVANDEL_DRIVE_D", std::nullopt);
  {
    ScopedEnvironment data("XDG_DATA_HOME", "/data");
    // The trailing slash of the variable is dropped, and either case of the letter reads the same
    // variable; drive D's folder name uses the lowercase letter.
    EXPECT_EQ(DriveRootFolder('c'), "/srv/c");
    EXPECT_EQ(DriveRootFolder('C'), "/srv/c");
    EXPECT_EQ(DriveRootFolder('D'), "/data/KORVANDEL/drive_d");
  }
  // With the data folder variable unset as well, drive D falls back to a folder under HOME.
  ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(DriveRootFolder('d'), "/home/someone/.local/share/KORVANDEL/drive_d");
}

// Drive C in a temp folder holding "Program Files/KORVANDEL/kv32.exe".
class DrivePathMapTest : public ::testing::Test {
 protected:
  DrivePathMapTest() { folder.Write("Program Files/KORVANDEL/kv32.exe", "MZ"); }

  std::string Root() const { return folder.Path().string(); }

  TempFolder folder;
  // Declared after folder, so the folder already exists when its path is put into the drive C
  // variable.
  ScopedEnvironment drive_c{"KORVANDEL_DRIVE_C", folder.Path().string()};
};

TEST_F(DrivePathMapTest, FindsExistingComponentsWithoutRegardToCase) {
  const std::string expected = Root() + "/Program Files/KORVANDEL/kv32.exe";
  // Forward slashes, doubled separators and "." components are accepted alongside backslashes and
  // any case.
  for (const char* path :
       {"C:\\Program Files\\KORVANDEL\\kv32.exe", "c:\\program files\\korvandel\\KV32.EXE",
        "c:/PROGRAM FILES/korvandel/kv32.exe", "c:\\program files\\\\korvandel\\.\\kv32.exe"}) {
    EXPECT_EQ(MapDrivePath(path), expected) << path;
  }
}

TEST_F(DrivePathMapTest, KeepsComponentsThatDoNotExistYetAsWritten) {
  EXPECT_EQ(MapDrivePath("c:\\program files\\korvandel\\_shell.upd"),
            Root() + "/Program Files/KORVANDEL/_shell.upd");
  // "New Folder" does not exist, so it is kept as written and the components after it are appended
  // beneath it.
  EXPECT_EQ(MapDrivePath("c:\\program files\\New Folder\\Program Files"),
            Root() + "/Program Files/New Folder/Program Files");
  // The bare drive and the drive with a trailing separator both map to the root itself.
  EXPECT_EQ(MapDrivePath("C:"), Root());
  EXPECT_EQ(MapDrivePath("C:\\"), Root());
}

TEST_F(DrivePathMapTest, PrefersTheExactNameWhenSeveralMatch) {
  // Makes a second folder that differs from "KORVANDEL" in case only; an exact match wins, and
  // "Korvandel", which matches neither exactly, resolves to "KORVANDEL".
  folder.Write("Program Files/korvandel/other", "");
  EXPECT_EQ(MapDrivePath("c:\\Program Files\\korvandel"), Root() + "/Program Files/korvandel");
  EXPECT_EQ(MapDrivePath("c:\\Program Files\\KORVANDEL"), Root() + "/Program Files/KORVANDEL");
  EXPECT_EQ(MapDrivePath("c:\\Program Files\\Korvandel"), Root() + "/Program Files/KORVANDEL");
}

TEST_F(DrivePathMapTest, NeverLeavesTheDriveFolderThroughDotDot) {
  // A ".." at the root stays at the root, so "c:\\..\\..\\etc\\passwd" maps to a path inside the
  // drive folder.
  EXPECT_EQ(MapDrivePath("c:\\..\\..\\etc\\passwd"), Root() + "/etc/passwd");
  EXPECT_EQ(MapDrivePath("c:\\program files\\..\\..\\Program Files"), Root() + "/Program Files");
}

TEST_F(DrivePathMapTest, LeavesOtherPathsAsTheyAre) {
  // Host paths, relative paths and share paths come back unchanged, backslashes included.
  for (const char* path : {"/tmp/Some\\Name", "relative/path", "\\\\server\\share\\x"}) {
    EXPECT_EQ(MapDrivePath(path), path);
  }
}

}  // namespace
}  // namespace kv
