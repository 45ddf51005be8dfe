// The Windows run log against real files (in the Wine prefix's temp folder).
#include "platform/win32_fs/win32_run_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::ReadFileBytes;
using win32test::TempFolder;
using win32test::Wide;

// Counts newline characters only, so a last line without a closing '\n' is not counted: "a\nb"
// gives 1.
int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Two separate Win32RunLog objects each write once to the same folder, so the file must hold both
// writes. The CR LF inside the first write is expected back as " / " on a single line, which is
// why the file holds two lines and no '\r'.
TEST(Win32RunLogTest, MakesItsFolderAppendsAcrossRunsAndStampsEachLine) {
  TempFolder folder;
  const std::string log_folder = folder / "KORVANDEL";
  Win32RunLog(log_folder).Write("first\r\nsecond");
  // The literal is split in two so the 'e' is not read as a further hex digit of the escape before
  // it.
  Win32RunLog(log_folder).Write("Gr\xc3\xbc\xc3\x9f" "e");
  const auto text = ReadFileBytes(log_folder + "\\KORVANDEL.log");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(Lines(*text), 2) << *text;
  // The lines are searched with find, so only the bracketed process id, its blank and the text
  // after it are checked, not whatever stands before them on the line.
  const std::string pid = "[" + std::to_string(GetCurrentProcessId()) + "] ";
  EXPECT_NE(text->find(pid + "first / second\n"), std::string::npos) << *text;
  EXPECT_NE(text->find(pid + "Gr\xc3\xbc\xc3\x9f" "e\n"), std::string::npos) << *text;
  EXPECT_EQ(text->find('\r'), std::string::npos);
}

// Twenty-five events of 61 or 62 characters each, plus their stamps, pass the 1000-byte limit
// several times over. The older file must stay over 800 bytes, so a rotation moves a nearly full
// file rather than a small remainder.
TEST(Win32RunLogTest, KeepsOneOlderFileWhenTheLogOutgrowsItsLimit) {
  TempFolder folder;
  const std::string event(60, 'e');
  {
    // The second constructor argument is the size limit. The log is put straight into the temp
    // folder, with no subfolder.
    Win32RunLog log(folder.Path(), 1000);
    for (int i = 0; i < 25; ++i) log.Write(event + std::to_string(i));
  }
  const auto current = ReadFileBytes(folder / "KORVANDEL.log");
  const auto older = ReadFileBytes(folder / "KORVANDEL.log.1");
  ASSERT_TRUE(current.has_value());
  ASSERT_TRUE(older.has_value());
  EXPECT_LE(current->size(), 1000u);
  EXPECT_LE(older->size(), 1000u);
  EXPECT_GT(older->size(), 800u);
  EXPECT_NE(current->find(event + "24\n"), std::string::npos);
}

// A hard link at the log's own path gives the victim file a second name. A write through that name
// would change "keep".
TEST(Win32RunLogTest, NeverWritesThroughASecondNameOfAnotherFile) {
  TempFolder folder;
  const std::string victim = folder.Write("victim.txt", "keep");
  // The folder must exist before the link can be placed at the log's path inside it.
  CreateDirectoryW(Wide(folder / "KORVANDEL").c_str(), nullptr);
  ASSERT_TRUE(CreateHardLinkW(Wide(folder / "KORVANDEL\\KORVANDEL.log").c_str(),
                              Wide(victim).c_str(), nullptr));
  Win32RunLog log(folder / "KORVANDEL");
  log.Write("planted?");
  EXPECT_EQ(ReadFileBytes(victim), "keep");
}

// One folder lies below an ordinary file and the other name is empty, so neither log can be made.
// Write must still return without throwing, and the file in the way stays unchanged.
TEST(Win32RunLogTest, ALogThatCannotBeMadeIsPassedOver) {
  TempFolder folder;
  const std::string file = folder.Write("a-file", "x");
  Win32RunLog(file + "\\KORVANDEL").Write("nowhere to go");
  Win32RunLog("").Write("no folder at all");
  EXPECT_EQ(ReadFileBytes(file), "x");
}

// The expected folder is LOCALAPPDATA with "\KORVANDEL" added, compared as UTF-16.
TEST(Win32RunLogTest, TheDefaultFolderIsBelowTheUsersLocalApplicationData) {
  wchar_t local[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
  EXPECT_EQ(Wide(DefaultRunLogFolder()), std::wstring(local) + L"\\KORVANDEL");
}

}  // namespace
}  // namespace kv
