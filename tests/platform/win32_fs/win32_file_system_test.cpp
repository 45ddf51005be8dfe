// The Windows file system backend against real files (in the Wine prefix's
// temp folder).
#include "platform/win32_fs/win32_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/run_time_error.h"
#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::ReadFileBytes;
using win32test::TempFolder;
using win32test::Wide;

int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunTimeError& error) {
    return error.Number();
  }
  return 0;
}

TEST(Win32FileSystemTest, FileSearchFindsFilesFoldersAndWildcardMatches) {
  TempFolder folder;
  folder.Write("kv32.upd", "package");
  folder.Write("sub\\inner.txt", "x");
  Win32FileSystem files;
  struct Case {
    std::string pattern;
    bool found;
  };
  const Case cases[] = {
      {folder / "kv32.upd", true},
      {folder / "KV32.UPD", true},  // Windows names ignore letter case
      {folder / "sub", true},
      {folder / "k*.upd", true},
      {folder / "kv3?.upd", true},
      {folder / "*.exe", false},
      {folder / "missing.upd", false},
      {folder / "nofolder\\kv32.upd", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(files.FindFirst(c.pattern), c.found) << c.pattern;
}

TEST(Win32FileSystemTest, LengthAndModificationTimeOfARealFile) {
  TempFolder folder;
  const std::string path = folder.Write("kv32.upd", std::string(70000, 'p'));
  Win32FileSystem files;
  EXPECT_EQ(files.FileLength(path), 70000);
  EXPECT_FALSE(files.FileLength(folder / "missing").has_value());
  EXPECT_FALSE(files.FileLength(folder.Path()).has_value());  // a folder has no length

  // 10:20:30 on 17 November 2007, local clock, written through the system.
  SYSTEMTIME local{2007, 11, 0, 17, 10, 20, 30, 0};
  FILETIME local_file{};
  FILETIME utc{};
  ASSERT_TRUE(SystemTimeToFileTime(&local, &local_file));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local_file, &utc));
  HANDLE handle = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &utc));
  CloseHandle(handle);
  EXPECT_EQ(files.ModifiedTime(path), (DateTime{2007, 11, 17, 10, 20, 30}));
  EXPECT_FALSE(files.ModifiedTime(folder / "missing").has_value());
}

TEST(Win32FileSystemTest, WritingReadingAndAppending) {
  TempFolder folder;
  Win32FileSystem files;
  const std::string path = folder / "out.bin";
  files.OpenForWrite(path, false)->Write("first", 5);
  {
    auto out = files.OpenForWrite(path, true);
    out->Write("+second", 7);
    out->Sync();
  }
  EXPECT_EQ(ReadFileBytes(path), "first+second");
  files.OpenForWrite(path, false)->Write("new", 3);  // emptied first
  auto in = files.OpenForRead(path);
  char buffer[16] = {};
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "new");
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
  in.reset();
  EXPECT_TRUE(files.Delete(path));
  EXPECT_FALSE(files.Delete(path));
}

TEST(Win32FileSystemTest, FailuresBecomeTheirRunTimeErrorNumbers) {
  TempFolder folder;
  Win32FileSystem files;
  const std::string locked = folder.Write("locked.bin", "x");
  HANDLE holder = CreateFileW(Wide(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  struct Case {
    const char* what;
    std::function<void()> action;
    int number;
  };
  const Case cases[] = {
      {"read a missing file", [&] { files.OpenForRead(folder / "missing.bin"); }, kErrFileNotFound},
      {"read in a missing folder", [&] { files.OpenForRead(folder / "no\\file.bin"); },
       kErrPathNotFound},
      {"read a folder", [&] { files.OpenForRead(folder.Path()); }, kErrPermissionDenied},
      {"write in a missing folder", [&] { files.OpenForWrite(folder / "no\\file.bin", false); },
       kErrPathNotFound},
      {"write a folder", [&] { files.OpenForWrite(folder.Path(), false); }, kErrPermissionDenied},
      {"write a file another holds", [&] { files.OpenForWrite(locked, false); },
       kErrPermissionDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.action), c.number) << c.what;
  CloseHandle(holder);
}

TEST(Win32FileSystemTest, ReplacePutsTheNewFileInPlaceOfTheOld) {
  TempFolder folder;
  const std::string target = folder.Write("kv32.exe", "old program");
  const std::string fresh = folder.Write("kv32.exe.new", "new program");
  Win32FileSystem files;
  files.Replace(fresh, target);
  EXPECT_EQ(ReadFileBytes(target), "new program");
  EXPECT_FALSE(files.FindFirst(fresh));
  // Also where there was nothing before.
  const std::string other = folder.Write("_shell.new", "shell");
  files.Replace(other, folder / "_shell");
  EXPECT_EQ(ReadFileBytes(folder / "_shell"), "shell");
}

TEST(Win32FileSystemTest, ReplaceWaitsWhileAnotherProcessBrieflyHoldsTheTarget) {
  TempFolder folder;
  const std::string target = folder.Write("kv32.exe", "old program");
  const std::string fresh = folder.Write("kv32.exe.new", "new program");
  // As a virus scanner does: opened without leave to delete or rename.
  HANDLE scanner = CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
  int waits = 0;
  Win32FileSystem files([&](int attempt) {
    ++waits;
    EXPECT_EQ(attempt, waits);
    if (attempt == 2) {
      CloseHandle(scanner);  // the scanner lets go
      scanner = INVALID_HANDLE_VALUE;
    }
    return true;
  });
  files.Replace(fresh, target);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(ReadFileBytes(target), "new program");
}

TEST(Win32FileSystemTest, ATargetHeldForGoodIsAnErrorAndBothFilesStay) {
  TempFolder folder;
  const std::string target = folder.Write("kv32.exe", "old program");
  const std::string fresh = folder.Write("kv32.exe.new", "new program");
  HANDLE holder = CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  int waits = 0;
  Win32FileSystem files([&](int attempt) {
    waits = attempt;
    return attempt < 3;
  });
  EXPECT_EQ(ErrorOf([&] { files.Replace(fresh, target); }), kErrPermissionDenied);
  EXPECT_EQ(waits, 3);
  CloseHandle(holder);
  EXPECT_EQ(ReadFileBytes(target), "old program");
  EXPECT_EQ(ReadFileBytes(fresh), "new program");
}

TEST(Win32FileSystemTest, PathsAreUsedAsWritten) {
  Win32FileSystem files;
  EXPECT_EQ(files.HostPath("c:\\program files\\korvandel\\kv32.upd"),
            "c:\\program files\\korvandel\\kv32.upd");
}

}  // namespace
}  // namespace kv
