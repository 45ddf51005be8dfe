// Starting the client with CreateProcessW: the command line the client
// receives, recorded by the sample client, and the failures.
#include "platform/win32_process/win32_process_launcher.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/run_time_error.h"
#include "platform/win32_process/command_line_text.h"
#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::ReadFileBytes;
using win32test::TempFolder;
using win32test::WaitUntil;
using win32test::Wide;

// Blanks and tabs right after the program name are dropped, but the rest is kept exactly, trailing
// blanks and quotes included. A quoted program name ends at its closing quote even without a
// following blank. An unclosed quote or an empty line leaves no arguments.
TEST(CommandLineTextTest, TheArgumentTextIsWhatFollowsTheProgramName) {
  struct Case {
    const wchar_t* command_line;
    const wchar_t* arguments;
  };
  const Case cases[] = {
      {L"KORVANDEL.exe", L""},
      {L"KORVANDEL.exe ", L""},
      {L"KORVANDEL.exe a b", L"a b"},
      {L"KORVANDEL.exe    a", L"a"},
      {L"KORVANDEL.exe\ta", L"a"},
      {L"KORVANDEL.exe a  \"b  c\"  ", L"a  \"b  c\"  "},
      {L"\"C:\\Program Files\\KORVANDEL\\KORVANDEL.exe\" /x", L"/x"},
      {L"\"C:\\Program Files\\KORVANDEL\\KORVANDEL.exe\"/x", L"/x"},
      {L"\"C:\\unclosed quote", L""},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArgumentText(c.command_line), c.arguments) << win32test::Utf8(c.command_line);
  }
}

// Each test sets the variables the sample client reads and clears them in TearDown. The client
// writes the command line it received to record_.
class Win32ProcessLauncherTest : public testing::Test {
 protected:
  void SetUp() override {
    record_ = folder_ / "record.txt";
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", Wide(record_).c_str());
    SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", L"0");
    // Not a client title: a shutdown test running beside this one must not
    // end these windows before they record.
    SetEnvironmentVariableW(L"KV32_TITLE", L"Launcher test window");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", nullptr);
    SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", nullptr);
    SetEnvironmentVariableW(L"KV32_TITLE", nullptr);
  }

  // The client's program file in a folder whose name holds blanks.
  std::string InstallClient() {
    // The path holds "Program Files", so the launcher has to handle a program path that contains
    // blanks.
    const std::string folder = folder_ / "Program Files\\KORVANDEL";
    CreateDirectoryW(Wide(folder_ / "Program Files").c_str(), nullptr);
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    const std::string program = folder + "\\kv32.exe";
    EXPECT_TRUE(CopyFileW(Wide(KV32_SAMPLE).c_str(), Wide(program).c_str(), FALSE));
    return program;
  }

  // Polls until the record file can be read. If it never appears, the EXPECT fails and "(none)" is
  // returned, so the comparison that follows also fails and shows a readable value.
  std::string RecordedCommandLine() {
    std::optional<std::string> recorded;
    // The assignment inside the lambda keeps the last read, so the text that made the wait succeed
    // is the one returned.
    EXPECT_TRUE(WaitUntil([&] { return (recorded = ReadFileBytes(record_)).has_value(); }));
    return recorded.value_or("(none)");
  }

  static std::string Narrow(const std::wstring& text) { return win32test::Utf8(text); }

  TempFolder folder_;
  std::string record_;
};

// Each recorded line must be the program path exactly as given, then one blank, then the argument
// text byte for byte. Even with no arguments the line still ends in that one blank.
TEST_F(Win32ProcessLauncherTest, TheClientGetsItsPathOneBlankAndTheArgumentTextUnchanged) {
  const std::string program = InstallClient();
  struct Case {
    std::vector<std::string> arguments;
    std::string expected_after_path;
  };
  const Case cases[] = {
      {{}, " "},
      {{"/user fleet"}, " /user fleet"},
      {{"a  \"b  c\"   \"\" d\\\"e "}, " a  \"b  c\"   \"\" d\\\"e "},
      {{"KORVANDEL\u2122 \u00fcber"}, " KORVANDEL\u2122 \u00fcber"},
  };
  Win32ProcessLauncher launcher;
  for (const Case& c : cases) {
    // The previous case's record must be gone before the next start, or RecordedCommandLine could
    // read the old one. The delete is retried while it fails and the file still exists.
    ASSERT_TRUE(WaitUntil([this] {
      return DeleteFileW(Wide(record_).c_str()) ||
             GetFileAttributesW(Wide(record_).c_str()) == INVALID_FILE_ATTRIBUTES;
    }));
    launcher.Start(program, c.arguments);
    EXPECT_EQ(RecordedCommandLine(), program + c.expected_after_path);
  }
}

// A missing folder, a missing file and a path through ".." to a missing folder all give
// kErrFileNotFound. A text file named like a program gives kErrInvalidArgument.
TEST_F(Win32ProcessLauncherTest, AProgramThatCannotStartRaisesItsNumber) {
  const std::string text_file = folder_.Write("notaprogram\\kv32.exe", "just text\r\n");
  struct Case {
    std::string program;
    int number;
  };
  const Case cases[] = {
      {folder_ / "missing\\kv32.exe", kErrFileNotFound},
      {folder_ / "kv32.exe", kErrFileNotFound},
      {folder_ / "..\\no-such-folder-here\\sub\\kv32.exe", kErrFileNotFound},
      {text_file, kErrInvalidArgument},
  };
  Win32ProcessLauncher launcher;
  for (const Case& c : cases) {
    // The number stays 0 when Start throws nothing, so a start that succeeds fails the
    // expectation.
    int number = 0;
    try {
      launcher.Start(c.program, {"x"});
    } catch (const RunTimeError& error) {
      number = error.Number();
    }
    EXPECT_EQ(number, c.number) << c.program;
  }
}

}  // namespace
}  // namespace kv
