// KORVANDEL.exe end to end under Wine: started from this (Windows) process
// with an exact command line, with the Win32 sample client installed where
// the registry says, real client and look-alike windows, and the message
// boxes it shows.
// Winsock before windows.h, which would bring the old socket header.
#include "support/winsock_dead_hosts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/korvandel_exe_runner.h"
#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::Box;
using win32test::ReadFileBytes;
using win32test::RegImport;
using win32test::StartProcess;
using win32test::TempFolder;
using win32test::Utf16LeRegFile;
using win32test::Utf8;
using win32test::WaitUntil;
using win32test::Wide;

class KorvandelExeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_path_ = folder_ / "Program Files\\KORVANDEL";
    record_ = folder_ / "client-command-line.txt";
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", Wide(record_).c_str());
    // The clients KORVANDEL.exe starts end on their own: they would hold
    // the test's output open.
    SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", L"3000");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", nullptr);
    SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", nullptr);
    SetEnvironmentVariableW(L"KV32_TITLE", nullptr);
    SetEnvironmentVariableW(L"KV32_CLASS", nullptr);
    for (PROCESS_INFORMATION& p : others_) {
      TerminateProcess(p.hProcess, 9);
      WaitForSingleObject(p.hProcess, 30000);
      CloseHandle(p.hProcess);
    }
  }

  void Settings(const std::string& general_values) {
    std::string escaped;
    for (const char c : app_path_) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    RegImport(folder_.Write("settings.reg", Utf16LeRegFile(
        "Windows Registry Editor Version 5.00\n\n"
        "[-HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL]\n\n"
        "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n"
        "\"AppPath\"=\"" + escaped + "\"\n" + general_values + "\n"
        "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Support]\n"
        "\"EMail\"=\"help@fleet.example\"\n"
        "\"Telephone\"=\"+1 555 0199\"\n")));
  }

  void InstallClient() {
    CreateDirectoryW(Wide(folder_ / "Program Files").c_str(), nullptr);
    CreateDirectoryW(Wide(app_path_).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(Wide(KV32_SAMPLE).c_str(), Wide(app_path_ + "\\kv32.exe").c_str(),
                          FALSE));
  }

  // A window of the sample client in a process of its own, as a running
  // client or a look-alike.
  PROCESS_INFORMATION StartWindow(const std::wstring& title, const std::wstring& window_class) {
    const std::string record = folder_ / ("window-" + std::to_string(others_.size()) + ".txt");
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", Wide(record).c_str());
    SetEnvironmentVariableW(L"KV32_TITLE", title.c_str());
    SetEnvironmentVariableW(L"KV32_CLASS", window_class.c_str());
    SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", nullptr);  // ended by TearDown
    PROCESS_INFORMATION p = StartProcess(Wide(KV32_SAMPLE), L"kv32.exe");
    SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", L"3000");
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", Wide(record_).c_str());
    SetEnvironmentVariableW(L"KV32_TITLE", nullptr);
    SetEnvironmentVariableW(L"KV32_CLASS", nullptr);
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(record).has_value(); }));
    others_.push_back(p);
    return p;
  }

  // Runs KORVANDEL.exe with `argument_text` after its name; `on_box` answers
  // each box it shows (by pressing a button). Returns the exit code.
  DWORD Run(const std::wstring& argument_text,
            const std::function<void(const Box&)>& on_box = nullptr) {
    win32test::LauncherRun run = win32test::RunLauncher(Wide(KORVANDEL_EXE), argument_text, on_box);
    boxes_.insert(boxes_.end(), run.boxes.begin(), run.boxes.end());
    return run.exit_code;
  }

  std::optional<std::string> ClientCommandLine(
      std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
    std::optional<std::string> recorded;
    WaitUntil([&] { return (recorded = ReadFileBytes(record_)).has_value(); }, deadline);
    return recorded;
  }

  static bool Running(const PROCESS_INFORMATION& p) {
    return WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT;
  }

  TempFolder folder_;
  std::string app_path_;
  std::string record_;
  std::vector<PROCESS_INFORMATION> others_;
  std::vector<Box> boxes_;
};

TEST_F(KorvandelExeTest, TheClientGetsTheArgumentTextExactlyAsGiven) {
  Settings("");
  InstallClient();
  struct Case {
    std::wstring arguments;
    std::string after_path;
  };
  const Case cases[] = {
      {L"", " "},
      {L"/fleet 7", " /fleet 7"},
      {L"a  \"b  c\"   \"\" d\\\"e  ", " a  \"b  c\"   \"\" d\\\"e  "},
      {L"KORVANDEL\u2122 \u00fcber", " KORVANDEL\u2122 \u00fcber"},
  };
  for (const Case& c : cases) {
    DeleteFileW(Wide(record_).c_str());
    EXPECT_EQ(Run(c.arguments), 0u);
    EXPECT_EQ(ClientCommandLine(), app_path_ + "\\kv32.exe" + c.after_path);
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(KorvandelExeTest, RunningClientsAreEndedAndLookAlikeWindowsStay) {
  Settings("");
  InstallClient();
  const PROCESS_INFORMATION old_client =
      StartWindow(L"KORVANDEL\u2122 Fleet Manager", L"ThunderRT6FormDC");
  const PROCESS_INFORMATION other_class =
      StartWindow(L"KORVANDEL\u2122 Fleet Manager", L"ThunderRT6Form");
  const PROCESS_INFORMATION other_title =
      StartWindow(L"KORVANDEL Fleet Manager", L"ThunderRT6FormDC");
  EXPECT_EQ(Run(L"x"), 0u);
  EXPECT_FALSE(Running(old_client));
  EXPECT_TRUE(Running(other_class));
  EXPECT_TRUE(Running(other_title));
  EXPECT_EQ(ClientCommandLine(), app_path_ + "\\kv32.exe x");
}

TEST_F(KorvandelExeTest, AMissingClientIsNamedInABoxAndNothingStarts) {
  Settings("");
  EXPECT_EQ(Run(L"x"), 1u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "KVAutoUpdate");
  EXPECT_EQ(boxes_[0].text, "Unable to locate KORVANDEL software at: " + app_path_ +
                                "\\kv32.exe\r\rProgram will now end.");
}

TEST_F(KorvandelExeTest, ABrokenSettingEndsWithTheSupportBoxTitledByItsNumber) {
  Settings("\"AutoUpdate\"=\"yes\"\n");
  InstallClient();
  EXPECT_EQ(Run(L"x"), 1u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Error: 13");
  EXPECT_EQ(boxes_[0].text,
            "Unable to start KORVANDEL software. Please contact KORVANDEL Support at: "
            "help@fleet.example or +1 555 0199. Process will now end.");
  // A started client records within moments of its start, which came
  // before KORVANDEL.exe ended.
  EXPECT_FALSE(ClientCommandLine(std::chrono::seconds(10)).has_value());
}

// Wine always answers that the machine is online; with updating off the
// program does not ask, and the Update section it would not use (a web
// port that is a word) does not stop it.
TEST_F(KorvandelExeTest, WithUpdatingOffABrokenUpdateSectionStillStartsTheClient) {
  Settings("\"AutoUpdate\"=\"0\"\n\n"
           "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\n"
           "\"ServerHost\"=\"127.0.0.1\"\n"
           "\"HttpPort\"=\"eighty\"\n");
  InstallClient();
  EXPECT_EQ(Run(L"x"), 0u);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ClientCommandLine(), app_path_ + "\\kv32.exe x");
}

TEST_F(KorvandelExeTest, ADeadUpdateServerMeansNoQuestionAndTheClientStarts) {
  // A loopback port nobody listens on.
  Settings("\"AutoUpdate\"=\"1\"\n\n"
           "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\n"
           "\"ServerHost\"=\"127.0.0.1\"\n"
           "\"HttpPort\"=\"9\"\n");
  InstallClient();
  EXPECT_EQ(Run(L"x"), 0u);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ClientCommandLine(), app_path_ + "\\kv32.exe x");
}

// An update host that never answers costs the update check its budget
// and no more: no question, no box, and the client starts long before
// WinInet's own limits (15 s to connect, 30 s for an answer) would have
// let the probe go.
TEST_F(KorvandelExeTest, AnUpdateHostThatNeverAnswersCostsOnlyTheCheckBudget) {
  testing::SynDroppingPort dead;
  testing::SilentListener never_answers;
  const struct {
    const char* name;
    std::uint16_t port;
  } cases[] = {
      {"dead host: SYNs dropped", dead.Port()},
      {"connects, never answers", never_answers.Port()},
  };
  InstallClient();
  for (const auto& c : cases) {
    Settings("\"AutoUpdate\"=\"1\"\n\n"
             "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\n"
             "\"ServerHost\"=\"127.0.0.1\"\n"
             "\"HttpPort\"=\"" + std::to_string(c.port) + "\"\n");
    DeleteFileW(Wide(record_).c_str());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(L"x"), 0u) << c.name;
    EXPECT_EQ(ClientCommandLine(), app_path_ + "\\kv32.exe x") << c.name;
    // Generous: a slow machine must not fail this, a missing budget must.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12)) << c.name;
  }
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace kv
