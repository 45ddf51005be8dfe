// The update road of KORVANDEL.exe under Wine, against real servers on
// loopback: a web server answering the probes, an FTP server with an
// account serving signed packages made by the publisher's tool, the FTP
// password in the Credential Manager, and the client installed where the
// packages land, in C:\Program Files\KORVANDEL.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <wincred.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/windows/korvandel_exe_runner.h"
#include "support/brokered_servers.h"
#include "support/win32_test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::BrokeredServer;
using testing::ReadWholeFile;
using testing::SharedTempFolder;
using testing::WriteWholeFile;
using win32test::Box;
using win32test::ReadFileBytes;
using win32test::RegImport;
using win32test::TempFolder;
using win32test::Utf16LeRegFile;
using win32test::Utf8;
using win32test::WaitUntil;
using win32test::Wide;

constexpr char kInstallFolder[] = "C:\\Program Files\\KORVANDEL";
constexpr char kVersion2Marker[] = "KV32-SAMPLE-VERSION-2";
constexpr char kShellVersion1[] = "shell file, version 1\r\n";
constexpr char kShellVersion2[] = "shell file, version 2\r\n";
constexpr char kQuestionTitle[] = "KORVANDEL\u2122 - Version Check";
constexpr char kQuestionText[] =
    "KORVANDEL Updates are available.\r\rDo you want to update your KORVANDEL software?";
// The FTP server sends at this rate, so the transfer lasts long enough for
// the test to see the progress window at work whatever the machine's pace.
constexpr int kFtpBytesPerSecond = 2 * 1024 * 1024;
// Version 2 of the client: the sample client followed by this much filler
// that does not compress, and the marker.
constexpr std::size_t kVersion2Filler = 3 * 1024 * 1024;

std::string Filler(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string InstalledFile(const std::string& name) {
  return std::string(kInstallFolder) + "\\" + name;
}

// A generic credential in the Credential Manager, removed afterwards.
class StoredCredential {
 public:
  StoredCredential(const std::wstring& target, const std::wstring& user,
                   const std::wstring& password)
      : target_(target) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target_.data();
    std::wstring user_copy = user;
    credential.UserName = user_copy.data();
    credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()));
    credential.CredentialBlobSize = static_cast<DWORD>(password.size() * sizeof(wchar_t));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) throw std::runtime_error("CredWriteW failed");
  }
  ~StoredCredential() { CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0); }
  StoredCredential(const StoredCredential&) = delete;
  StoredCredential& operator=(const StoredCredential&) = delete;

 private:
  std::wstring target_;
};

// What the test saw of the progress window while the program ran.
struct ProgressSeen {
  std::set<std::string> texts;
  bool bar_shown = false;
  int highest_bar_value = 0;
};

BOOL CALLBACK LookAtProgressControl(HWND child, LPARAM seen_address) {
  auto* seen = reinterpret_cast<ProgressSeen*>(seen_address);
  wchar_t child_class[64] = {};
  GetClassNameW(child, child_class, 64);
  if (std::wstring(child_class) == PROGRESS_CLASSW) {
    if (IsWindowVisible(child)) seen->bar_shown = true;
    const int value = static_cast<int>(SendMessageW(child, PBM_GETPOS, 0, 0));
    if (value > seen->highest_bar_value) seen->highest_bar_value = value;
    return TRUE;
  }
  wchar_t text[512] = {};
  GetWindowTextW(child, text, 512);
  if (text[0] != L'\0') seen->texts.insert(Utf8(text));
  return TRUE;
}

struct ProgressLook {
  DWORD process;
  ProgressSeen* seen;
};

BOOL CALLBACK LookAtProgressWindowOf(HWND window, LPARAM look_address) {
  auto* look = reinterpret_cast<ProgressLook*>(look_address);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  if (owner == look->process && std::wstring(class_name) == L"KorvandelProgressWindow") {
    EnumChildWindows(window, LookAtProgressControl, reinterpret_cast<LPARAM>(look->seen));
  }
  return TRUE;
}

void LookAtProgressWindow(DWORD process, ProgressSeen& seen) {
  ProgressLook look{process, &seen};
  EnumWindows(LookAtProgressWindowOf, reinterpret_cast<LPARAM>(&look));
}

bool SawTextContaining(const ProgressSeen& seen, const std::string& part) {
  for (const std::string& text : seen.texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string PemBody(const std::string& pem) {
  std::string body;
  std::size_t at = 0;
  while (at < pem.size()) {
    std::size_t end = pem.find('\n', at);
    if (end == std::string::npos) end = pem.size();
    std::string line = pem.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("-----") == std::string::npos) body += line;
    at = end + 1;
  }
  return body;
}

class KorvandelExeUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Version 2 of both files, packed and signed by the publisher's tool.
    const fs::path web = work_.Windows() / "web" / "upd";
    const fs::path ftp = work_.Windows() / "ftp" / "207033" / "html" / "upd";
    fs::create_directories(web);
    fs::create_directories(ftp);
    Publish("keygen " + Unix("publisher.pem") + " " + Unix("publisher-public.pem"));
    Publish("keygen " + Unix("stranger.pem") + " " + Unix("stranger-public.pem"));
    version2_ = ReadWholeFile(fs::path(Wide(KV32_SAMPLE))) + Filler(kVersion2Filler) +
                kVersion2Marker;
    WriteWholeFile(work_.Windows() / "kv32-v2.exe", version2_);
    WriteWholeFile(work_.Windows() / "shell-v2", kShellVersion2);
    PackBoth("publisher.pem", "kv32.exe", "_shell");

    http_ = std::make_unique<BrokeredServer>("http-files " + work_.Unix() + "/web");
    ftp_ = std::make_unique<BrokeredServer>("ftp --root " + work_.Unix() + "/ftp" +
                                            " --user fleet --password road-secret --rate " +
                                            std::to_string(kFtpBytesPerSecond));
    credential_ = std::make_unique<StoredCredential>(L"KORVANDEL/ftp/127.0.0.1", L"fleet",
                                                     L"road-secret");

    // Version 1 installed, with no package downloaded yet.
    fs::remove_all(fs::path(Wide(kInstallFolder)));
    fs::create_directories(fs::path(Wide(kInstallFolder)));
    ASSERT_TRUE(CopyFileW(Wide(KV32_SAMPLE).c_str(), Wide(InstalledFile("kv32.exe")).c_str(),
                          FALSE));
    WriteWholeFile(fs::path(Wide(InstalledFile("_shell"))), kShellVersion1);
    version1_ = *ReadFileBytes(InstalledFile("kv32.exe"));

    const std::string key =
        PemBody(ReadWholeFile(work_.Windows() / "publisher-public.pem"));
    RegImport(settings_folder_.Write(
        "settings.reg",
        Utf16LeRegFile("Windows Registry Editor Version 5.00\n\n"
                       "[-HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL]\n\n"
                       "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n"
                       "\"AutoUpdate\"=\"1\"\n\n"
                       "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\n"
                       "\"ServerHost\"=\"127.0.0.1\"\n"
                       "\"HttpPort\"=\"" + std::to_string(http_->Port()) + "\"\n"
                       "\"FtpPort\"=\"" + std::to_string(ftp_->Port()) + "\"\n"
                       "\"FtpUser\"=\"fleet\"\n"
                       "\"PublisherKey\"=\"-----BEGIN PUBLIC KEY-----" + key +
                       "-----END PUBLIC KEY-----\"\n\n"
                       "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Support]\n"
                       "\"EMail\"=\"help@fleet.example\"\n"
                       "\"Telephone\"=\"+1 555 0199\"\n")));

    record_ = settings_folder_ / "client-command-line.txt";
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", Wide(record_).c_str());
    // The started client ends on its own: it would hold the test's output open.
    SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", L"3000");
  }

  void TearDown() override {
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", nullptr);
    SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", nullptr);
    // The client started last may still hold its program file open.
    WaitUntil([] {
      std::error_code ignored;
      fs::remove_all(fs::path(Wide(kInstallFolder)), ignored);
      return !fs::exists(fs::path(Wide(kInstallFolder)));
    });
  }

  std::string Unix(const std::string& name) const { return work_.Unix() + "/" + name; }

  static void Publish(const std::string& arguments) { BrokeredServer("kvpublish " + arguments); }

  // Packs version 2 of the client for `client_target` and of the shell file
  // for `shell_target`, signed with `key`, onto both servers.
  void PackBoth(const std::string& key, const std::string& client_target,
                const std::string& shell_target) {
    Publish("pack " + Unix("kv32-v2.exe") + " " + client_target + " " + Unix(key) + " " +
            Unix("web/upd/kv32.upd"));
    Publish("pack " + Unix("shell-v2") + " " + shell_target + " " + Unix(key) + " " +
            Unix("web/upd/_shell.upd"));
    for (const char* name : {"kv32.upd", "_shell.upd"}) {
      const fs::path from = work_.Windows() / "web" / "upd" / name;
      const fs::path to = work_.Windows() / "ftp" / "207033" / "html" / "upd" / name;
      if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) throw std::runtime_error("copy failed");
    }
  }

  // Runs KORVANDEL.exe with `argument_text`, answering the question with
  // `answer` and every other box with OK.
  win32test::LauncherRun Run(const std::wstring& argument_text, int answer) {
    return win32test::RunLauncher(
        Wide(KORVANDEL_EXE), argument_text,
        [answer](const Box& box) {
          win32test::PressButton(box, box.title == kQuestionTitle ? answer : IDOK);
        },
        [this](DWORD process) { LookAtProgressWindow(process, progress_); });
  }

  std::optional<std::string> ClientCommandLine() {
    std::optional<std::string> recorded;
    WaitUntil([&] { return (recorded = ReadFileBytes(record_)).has_value(); });
    return recorded;
  }

  std::string Installed(const std::string& name) const {
    return ReadFileBytes(InstalledFile(name)).value_or("(missing)");
  }

  SharedTempFolder work_{"update-road"};
  TempFolder settings_folder_;
  std::string record_;
  std::string version1_;
  std::string version2_;
  std::unique_ptr<BrokeredServer> http_;
  std::unique_ptr<BrokeredServer> ftp_;
  std::unique_ptr<StoredCredential> credential_;
  ProgressSeen progress_;
};

TEST_F(KorvandelExeUpdateTest, YesPutsBothPackagesInPlaceShowingProgressThenStartsTheClient) {
  const win32test::LauncherRun run = Run(L"/fleet \"two  blanks\"", IDYES);
  EXPECT_EQ(run.exit_code, 0u);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].title, kQuestionTitle);
  EXPECT_EQ(run.boxes[0].text, kQuestionText);

  EXPECT_TRUE(Installed("kv32.exe") == version2_) << "the client program is not version 2";
  EXPECT_EQ(Installed("_shell"), kShellVersion2);
  // The downloads stay as the reference of the next check.
  EXPECT_EQ(Installed("kv32.upd"), ReadWholeFile(work_.Windows() / "web/upd/kv32.upd"));
  EXPECT_EQ(Installed("_shell.upd"), ReadWholeFile(work_.Windows() / "web/upd/_shell.upd"));
  EXPECT_EQ(ClientCommandLine(), InstalledFile("kv32.exe") + " /fleet \"two  blanks\"");

  EXPECT_TRUE(progress_.bar_shown);
  EXPECT_GT(progress_.highest_bar_value, 0);
  EXPECT_TRUE(SawTextContaining(progress_, "Your software is being updated"));
  EXPECT_TRUE(SawTextContaining(progress_, "Updating file: 1 of 2"));
  EXPECT_TRUE(SawTextContaining(progress_, "Receiving bytes "));

  // Both packages are current now: the next run asks nothing.
  DeleteFileW(Wide(record_).c_str());
  const win32test::LauncherRun again = Run(L"again", IDNO);
  EXPECT_EQ(again.exit_code, 0u);
  EXPECT_TRUE(again.boxes.empty());
  EXPECT_EQ(ClientCommandLine(), InstalledFile("kv32.exe") + " again");
}

TEST_F(KorvandelExeUpdateTest, NoLeavesEveryFileAsItWasAndStartsTheClient) {
  const win32test::LauncherRun run = Run(L"/fleet", IDNO);
  EXPECT_EQ(run.exit_code, 0u);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].title, kQuestionTitle);
  EXPECT_TRUE(Installed("kv32.exe") == version1_);
  EXPECT_EQ(Installed("_shell"), kShellVersion1);
  EXPECT_FALSE(ReadFileBytes(InstalledFile("kv32.upd")).has_value());
  EXPECT_FALSE(ReadFileBytes(InstalledFile("_shell.upd")).has_value());
  EXPECT_EQ(ClientCommandLine(), InstalledFile("kv32.exe") + " /fleet");
  EXPECT_FALSE(progress_.bar_shown);
}

struct RefusedCase {
  const char* name;
  const char* key;
  const char* client_target;
  const char* shell_target;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedPackages : public KorvandelExeUpdateTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPackages, AreNotInstalledAndTheInstalledClientStarts) {
  PackBoth(GetParam().key, GetParam().client_target, GetParam().shell_target);
  const win32test::LauncherRun run = Run(L"/fleet", IDYES);
  EXPECT_EQ(run.exit_code, 0u);
  std::vector<std::string> texts;
  for (const Box& box : run.boxes) texts.push_back(box.title + ": " + box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       std::string(kQuestionTitle) + ": " + kQuestionText,
                       "KVAutoUpdate: Unable to update software.",
                       "KVAutoUpdate: Unable to update software.",
                   }));
  EXPECT_TRUE(Installed("kv32.exe") == version1_);
  EXPECT_EQ(Installed("_shell"), kShellVersion1);
  // Nothing of a refused package is kept, so the next check offers it again.
  for (const char* left : {"kv32.upd", "_shell.upd", "kv32.upd.download", "_shell.upd.download",
                           "kv32.exe.new", "_shell.new"}) {
    EXPECT_FALSE(ReadFileBytes(InstalledFile(left)).has_value()) << left;
  }
  EXPECT_EQ(ClientCommandLine(), InstalledFile("kv32.exe") + " /fleet");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPackages,
    ::testing::Values(RefusedCase{"SignedWithAnotherKey", "stranger.pem", "kv32.exe", "_shell"},
                      RefusedCase{"MadeForTheOtherTarget", "publisher.pem", "_shell", "kv32.exe"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace kv
