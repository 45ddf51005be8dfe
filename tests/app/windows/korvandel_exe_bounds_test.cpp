// KORVANDEL.exe under Wine against what a hostile server or a local user
// does around an update: a server that trickles, one that never ends its
// data, links planted where the update writes, and a double start. Each
// run must end with the client started and nothing outside the folder
// changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/windows/korvandel_exe_update_fixture.h"
#include "package/package_header.h"
#include "support/win32_planted_links.h"

namespace kv {
namespace {

using win32test::Box;
using win32test::FindBoxOf;
using win32test::InstalledFile;
using win32test::kQuestionTitle;
using win32test::kUnableToUpdateBox;
using win32test::LauncherRun;
using win32test::PressButton;
using win32test::ReadFileBytes;
using win32test::Wide;

constexpr char kOutsideBytes[] = "bytes outside the installation folder";

// The box of an error notification for a transfer that timed out.
bool IsTimeOutBox(const std::string& box) {
  return box.find("Error: 10060 - ") != std::string::npos;
}

// The Linux name of a Windows path, as Wine maps it.
std::string UnixNameOf(const std::string& windows_path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (to_unix == nullptr) return {};
  char* unix_name = to_unix(Wide(windows_path).c_str());
  if (unix_name == nullptr) return {};
  std::string name = unix_name;
  HeapFree(GetProcessHeap(), 0, unix_name);
  return name;
}

class KorvandelExeBoundsTest : public win32test::KorvandelExeUpdateTest {
 protected:
  // Runs KORVANDEL.exe, answering Yes to the question and OK to every other
  // box, calling `watch` between looks; notes when Yes was pressed.
  LauncherRun RunWithYes(const std::wstring& arguments,
                         const std::function<void(DWORD)>& watch = nullptr) {
    return win32test::RunLauncher(
        Wide(KORVANDEL_EXE), arguments,
        [this](const Box& box) {
          if (box.title == kQuestionTitle) yes_at_ = std::chrono::steady_clock::now();
          PressButton(box, box.title == kQuestionTitle ? IDYES : IDOK);
        },
        watch, 240000);
  }
  std::chrono::seconds SinceYes() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            yes_at_);
  }
  // Every box after the question, which came first.
  static std::vector<std::string> AfterTheQuestion(const LauncherRun& run) {
    std::vector<std::string> boxes = win32test::BoxTexts(run);
    EXPECT_FALSE(boxes.empty());
    if (boxes.empty()) return boxes;
    EXPECT_EQ(boxes.front(), std::string(kQuestionTitle) + ": " + win32test::kQuestionText);
    return {boxes.begin() + 1, boxes.end()};
  }

  std::chrono::steady_clock::time_point yes_at_{};
};

TEST_F(KorvandelExeBoundsTest, ATricklingServerEndsAsATimeOutAndTheClientStarts) {
  // The package's front comes at once, so that the trickle holds the
  // download itself, whose time-out is the one the user is told of.
  ServeFtp("--data trickle --rate 2 --head " + std::to_string(kMaxPackageFrontSize), "",
           "misbehaving-ftp");
  const LauncherRun run = RunWithYes(L"trickle");
  // Well under two minutes after Yes, whatever the floor's window.
  EXPECT_LT(SinceYes(), std::chrono::seconds(120));
  EXPECT_EQ(run.exit_code, 0u);
  bool timed_out = false;
  for (const std::string& box : AfterTheQuestion(run)) {
    timed_out = timed_out || IsTimeOutBox(box);
    EXPECT_TRUE(IsTimeOutBox(box) || box == kUnableToUpdateBox) << box;
  }
  EXPECT_TRUE(timed_out);
  ExpectVersion1Installed();
  ExpectTheClientStartedWith("trickle");
}

struct CancelCase {
  const char* name;
  UINT message;
  WPARAM wparam;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class KorvandelExeCancelTest : public KorvandelExeBoundsTest,
                               public ::testing::WithParamInterface<CancelCase> {};

BOOL CALLBACK PostToProgressWindow(HWND window, LPARAM ask_address) {
  const auto* ask = reinterpret_cast<const std::pair<DWORD, const CancelCase*>*>(ask_address);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  if (owner == ask->first && std::wstring(class_name) == L"KorvandelProgressWindow" &&
      IsWindowVisible(window)) {
    PostMessageW(window, ask->second->message, ask->second->wparam, 0);
  }
  return TRUE;
}

TEST_P(KorvandelExeCancelTest, TheUsersCancelEndsATricklingTransferAtOnce) {
  ServeFtp("--data trickle --rate 2", "", "misbehaving-ftp");
  std::chrono::steady_clock::time_point asked{};
  const LauncherRun run = RunWithYes(L"cancelled", [&](DWORD process) {
    // From a second after Yes on, the user asks again at every look.
    if (yes_at_ == std::chrono::steady_clock::time_point{} ||
        std::chrono::steady_clock::now() - yes_at_ < std::chrono::seconds(1)) {
      return;
    }
    if (asked == std::chrono::steady_clock::time_point{}) asked = std::chrono::steady_clock::now();
    const std::pair<DWORD, const CancelCase*> ask{process, &GetParam()};
    EnumWindows(PostToProgressWindow, reinterpret_cast<LPARAM>(&ask));
  });
  ASSERT_NE(asked, std::chrono::steady_clock::time_point{});
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
  EXPECT_EQ(run.exit_code, 0u);
  for (const std::string& box : AfterTheQuestion(run)) {
    EXPECT_EQ(box, kUnableToUpdateBox) << "a cancel is no time-out";
  }
  ExpectVersion1Installed();
  ExpectTheClientStartedWith("cancelled");
}

INSTANTIATE_TEST_SUITE_P(Table, KorvandelExeCancelTest,
                         ::testing::Values(CancelCase{"Escape", WM_KEYDOWN, VK_ESCAPE},
                                           CancelCase{"Close", WM_CLOSE, 0},
                                           CancelCase{"AltF4", WM_SYSCOMMAND, SC_CLOSE}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(KorvandelExeBoundsTest, AnEndlessStreamWithoutSizeIsCutAndNothingOfItStays) {
  ServeFtp("--data endless --no-size --log " + Unix("ftp.log"), "", "misbehaving-ftp");
  const LauncherRun run = RunWithYes(L"endless");
  EXPECT_EQ(run.exit_code, 0u);
  for (const std::string& box : AfterTheQuestion(run)) EXPECT_EQ(box, kUnableToUpdateBox);
  ExpectVersion1Installed();
  ExpectNoUpdateLeftovers();
  ExpectTheClientStartedWith("endless");
  // The client hung up: every data connection the server opened was closed
  // (the server notes it a moment after the program ended).
  const auto retrs_and_closed = [this] {
    const std::string log = testing::ReadWholeFile(work_.Windows() / "ftp.log");
    std::pair<std::size_t, std::size_t> counts{0, 0};
    for (std::size_t at = 0; (at = log.find("RETR ", at)) != std::string::npos; ++at) {
      ++counts.first;
    }
    for (std::size_t at = 0; (at = log.find("CLOSED ", at)) != std::string::npos; ++at) {
      ++counts.second;
    }
    return counts;
  };
  win32test::WaitUntil([&] {
    const auto counts = retrs_and_closed();
    return counts.first == counts.second;
  });
  const auto counts = retrs_and_closed();
  EXPECT_GT(counts.first, 0u);
  EXPECT_EQ(counts.second, counts.first);
  // The refused server files are not offered again while they are unchanged.
  std::filesystem::remove(std::filesystem::path(Wide(record_)));
  const LauncherRun again = RunWithYes(L"again");
  EXPECT_EQ(again.exit_code, 0u);
  EXPECT_EQ(win32test::BoxTexts(again), std::vector<std::string>{});
  EXPECT_EQ(retrs_and_closed().first, counts.first);
  ExpectTheClientStartedWith("again");
}

// Links a local user planted at the names the update writes, each to a
// file or folder outside the installation folder that must keep its bytes.
struct PlantCase {
  const char* name;
  // Plants a link at `link` (a Windows name in the installation folder)
  // to what `outside` names (a Windows name in the test's folder); false
  // when this system cannot make one.
  bool (*plant)(const std::string& link, const std::string& outside);
  // What is outside: a file holding kOutsideBytes, or a folder holding
  // only keep.txt with them.
  bool outside_is_folder;
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

class KorvandelExeLinksTest : public KorvandelExeBoundsTest,
                              public ::testing::WithParamInterface<PlantCase> {};

const PlantCase kPlantCases[] = {
    {"symlinks",
     [](const std::string& link, const std::string& outside) {
       // Made on the Linux side, where Wine shows it as the file it names.
       const std::size_t slash = link.rfind('\\');
       const std::string folder_unix = UnixNameOf(link.substr(0, slash));
       const std::string target_unix = UnixNameOf(outside);
       if (folder_unix.empty() || target_unix.empty()) return false;
       testing::BrokeredServer("symlink '" + target_unix + "' '" + folder_unix + "/" +
                               link.substr(slash + 1) + "'");
       return true;
     },
     false},
    {"junctions",
     [](const std::string& link, const std::string& outside) {
       return win32test::Junction(link, outside);
     },
     true},
};

TEST_P(KorvandelExeLinksTest, LinksPlantedAtTheUpdatesNamesAreNeverFollowed) {
  ServeFtp("--rate " + std::to_string(512 * 1024));
  const PlantCase& plant = GetParam();
  const char* names[] = {"kv32.upd.download", "kv32.exe.new", "_shell.upd.download", "_shell.new"};
  std::vector<std::filesystem::path> outside;
  for (const char* name : names) {
    outside.push_back(work_.Windows() / (std::string("outside-") + name));
    if (plant.outside_is_folder) {
      std::filesystem::create_directories(outside.back());
      testing::WriteWholeFile(outside.back() / "keep.txt", kOutsideBytes);
    } else {
      testing::WriteWholeFile(outside.back(), kOutsideBytes);
    }
    if (!plant.plant(InstalledFile(name), outside.back().string())) {
      GTEST_SKIP() << "this system makes no " << plant.name;
    }
  }
  const LauncherRun run = RunWithYes(L"links");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_TRUE(AfterTheQuestion(run).empty());
  for (const std::filesystem::path& place : outside) {
    if (plant.outside_is_folder) {
      EXPECT_EQ(testing::ReadWholeFile(place / "keep.txt"), kOutsideBytes) << place;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(place),
                              std::filesystem::directory_iterator()),
                1)
          << place;
    } else {
      EXPECT_EQ(testing::ReadWholeFile(place), kOutsideBytes) << place;
    }
  }
  ExpectVersion2Installed();
  ExpectTheClientStartedWith("links");
}

INSTANTIATE_TEST_SUITE_P(Kinds, KorvandelExeLinksTest, ::testing::ValuesIn(kPlantCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// One file the FTP server sent over a data connection, in bytes.
std::vector<long long> SentFor(const std::string& log, const std::string& package) {
  std::vector<long long> sent;
  std::istringstream lines(log);
  std::string word;
  bool current = false;
  while (lines >> word) {
    if (word == "RETR") {
      std::string path;
      long long offset = 0;
      lines >> path >> offset;
      current = path == "/207033/html/upd/" + package;
    } else if (word == "SENT") {
      long long bytes = 0;
      lines >> bytes;
      if (current) sent.push_back(bytes);
      current = false;
    }
  }
  return sent;
}

TEST_F(KorvandelExeBoundsTest, TwoLaunchersStartedAtOnceUpdateOnceWithoutAnErrorBox) {
  ServeFtp("--log " + Unix("ftp.log") + " --rate " + std::to_string(512 * 1024));
  PROCESS_INFORMATION first = win32test::StartProcess(Wide(KORVANDEL_EXE), L"KORVANDEL.exe one");
  PROCESS_INFORMATION second = win32test::StartProcess(Wide(KORVANDEL_EXE), L"KORVANDEL.exe two");
  std::vector<std::string> boxes;
  HANDLE both[] = {first.hProcess, second.hProcess};
  const bool ended = win32test::WaitUntil(
      [&] {
        for (DWORD process : {first.dwProcessId, second.dwProcessId}) {
          if (const std::optional<Box> box = FindBoxOf(process)) {
            boxes.push_back(box->title + ": " + box->text);
            PressButton(*box, box->title == kQuestionTitle ? IDYES : IDOK);
            win32test::WaitUntil([&] { return !IsWindow(box->window); });
          }
        }
        return WaitForMultipleObjects(2, both, TRUE, 0) != WAIT_TIMEOUT;
      },
      std::chrono::seconds(240));
  for (HANDLE process : both) {
    if (!ended) TerminateProcess(process, 99);
    WaitForSingleObject(process, 30000);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(boxes, std::vector<std::string>{std::string(kQuestionTitle) + ": " +
                                            win32test::kQuestionText})
      << "one question, and no error box";
  ExpectVersion2Installed();
  const std::string log = testing::ReadWholeFile(work_.Windows() / "ftp.log");
  const std::size_t whole = Served("kv32.upd").size();
  int whole_downloads = 0;
  for (const long long sent : SentFor(log, "kv32.upd")) {
    if (sent == static_cast<long long>(whole)) ++whole_downloads;
  }
  EXPECT_EQ(whole_downloads, 1) << log;
}

}  // namespace
}  // namespace kv
