#ifndef KV_TESTS_APP_WINDOWS_KORVANDEL_EXE_UPDATE_FIXTURE_H_
#define KV_TESTS_APP_WINDOWS_KORVANDEL_EXE_UPDATE_FIXTURE_H_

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

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/windows/korvandel_exe_runner.h"
#include "platform/run_log.h"
#include "support/brokered_servers.h"
#include "support/win32_test_support.h"

namespace kv::win32test {

inline constexpr char kInstallFolder[] = "C:\\Program Files\\KORVANDEL";
inline constexpr char kVersion2Marker[] = "KV32-SAMPLE-VERSION-2";
inline constexpr char kShellVersion1[] = "shell file, version 1\r\n";
inline constexpr char kShellVersion2[] = "shell file, version 2\r\n";
inline constexpr char kQuestionTitle[] = "KORVANDEL\u2122 - Version Check";
inline constexpr char kQuestionText[] =
    "KORVANDEL Updates are available.\r\rDo you want to update your KORVANDEL software?";
// The box of a package that was not put in place, as BoxTexts gives it.
inline constexpr char kUnableToUpdateBox[] = "KVAutoUpdate: Unable to update software.";
// The FTP account the packages are served to.
inline constexpr char kFtpAccount[] = "--user fleet --password road-secret";
// Version 2 of the client: the sample client followed by this much filler
// that does not compress, and the marker.
inline constexpr std::size_t kVersion2Filler = 3 * 1024 * 1024;

inline std::string Filler(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

inline std::string InstalledFile(const std::string& name) {
  return std::string(kInstallFolder) + "\\" + name;
}

// Text as a quoted string value of a registry file holds it.
inline std::string RegString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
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

inline BOOL CALLBACK LookAtProgressControl(HWND child, LPARAM seen_address) {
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

inline BOOL CALLBACK LookAtProgressWindowOf(HWND window, LPARAM look_address) {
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

inline void LookAtProgressWindow(DWORD process, ProgressSeen& seen) {
  ProgressLook look{process, &seen};
  EnumWindows(LookAtProgressWindowOf, reinterpret_cast<LPARAM>(&look));
}

inline bool SawTextContaining(const ProgressSeen& seen, const std::string& part) {
  for (const std::string& text : seen.texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

inline std::string PemBody(const std::string& pem) {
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

// Each box as "title: text", in the order the program showed them.
inline std::vector<std::string> BoxTexts(const LauncherRun& run) {
  std::vector<std::string> texts;
  for (const Box& box : run.boxes) texts.push_back(box.title + ": " + box.text);
  return texts;
}

class KorvandelExeUpdateTest : public ::testing::Test {
 protected:
  using Path = std::filesystem::path;
  // Where in the test a shared check was called from.
  using Where = std::source_location;

  void SetUp() override {
    // Version 2 of both files, packed and signed by the publisher's tool.
    std::filesystem::create_directories(work_.Windows() / "web" / "upd");
    std::filesystem::create_directories(FtpFolder());
    Publish("keygen " + Unix("publisher.pem") + " " + Unix("publisher-public.pem"));
    Publish("keygen " + Unix("stranger.pem") + " " + Unix("stranger-public.pem"));
    version2_ = testing::ReadWholeFile(Path(Wide(KV32_SAMPLE))) + Filler(kVersion2Filler) +
                kVersion2Marker;
    testing::WriteWholeFile(work_.Windows() / "kv32-v2.exe", version2_);
    testing::WriteWholeFile(work_.Windows() / "shell-v2", kShellVersion2);
    PackBoth("publisher.pem", "kv32.exe", "_shell");

    http_ = std::make_unique<testing::BrokeredServer>("http-files " + work_.Unix() + "/web");
    credential_ = std::make_unique<StoredCredential>(L"KORVANDEL/ftp/127.0.0.1", L"fleet",
                                                     L"road-secret");

    // Version 1 installed, with no package downloaded yet.
    std::filesystem::remove_all(Path(Wide(kInstallFolder)));
    std::filesystem::create_directories(Path(Wide(kInstallFolder)));
    ASSERT_TRUE(CopyFileW(Wide(KV32_SAMPLE).c_str(), Wide(InstalledFile("kv32.exe")).c_str(),
                          FALSE));
    testing::WriteWholeFile(Path(Wide(InstalledFile("_shell"))), kShellVersion1);
    version1_ = *ReadFileBytes(InstalledFile("kv32.exe"));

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
      std::filesystem::remove_all(Path(Wide(kInstallFolder)), ignored);
      return !std::filesystem::exists(Path(Wide(kInstallFolder)));
    });
  }

  std::string Unix(const std::string& name) const { return work_.Unix() + "/" + name; }
  Path FtpFolder() const { return work_.Windows() / "ftp" / "207033" / "html" / "upd"; }
  Path WebFolder() const { return work_.Windows() / "web" / "upd"; }

  static void Publish(const std::string& arguments) {
    testing::BrokeredServer("kvpublish " + arguments);
  }

  // Installs release 1000 of the sample client with its package kept, and
  // publishes the delta from it to version 2 as release 2000 at `delta`
  // (a name below the work folder).
  void InstallRelease1000AndPublishTheDeltaAt(const std::string& delta) {
    if (!CopyFileW(Wide(KV32_SAMPLE).c_str(), (work_.Windows() / "kv32-v1.exe").c_str(), FALSE)) {
      throw std::runtime_error("copy failed");
    }
    Publish("pack --release 1000 " + Unix("kv32-v1.exe") + " kv32.exe " + Unix("publisher.pem") +
            " " + Unix("kv32-v1.upd"));
    if (!CopyFileW((work_.Windows() / "kv32-v1.upd").c_str(),
                   Wide(InstalledFile("kv32.upd")).c_str(), FALSE)) {
      throw std::runtime_error("copy failed");
    }
    Publish("delta --release 2000 " + Unix("kv32-v1.upd") + " " + Unix("kv32-v2.exe") +
            " kv32.exe " + Unix("publisher.pem") + " " + Unix(delta));
  }

  // Packs version 2 of the client for `client_target` and of the shell file
  // for `shell_target`, signed with `key`, onto both servers.
  void PackBoth(const std::string& key, const std::string& client_target,
                const std::string& shell_target) {
    // Packed anew over what the servers hold.
    Publish("pack --force " + Unix("kv32-v2.exe") + " " + client_target + " " + Unix(key) + " " +
            Unix("web/upd/kv32.upd"));
    Publish("pack --force " + Unix("shell-v2") + " " + shell_target + " " + Unix(key) + " " +
            Unix("web/upd/_shell.upd"));
    for (const char* name : {"kv32.upd", "_shell.upd"}) {
      const Path from = WebFolder() / name;
      const Path to = FtpFolder() / name;
      if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) throw std::runtime_error("copy failed");
    }
  }

  // (Re)starts the FTP server with the account and `options` of
  // tests/support/ftp_server.py, and points the settings at it; the update
  // settings also hold `extra_update_values` (lines of the registry file).
  // `server` is the broker's request for an FTP server that takes the same
  // root and account options ("misbehaving-ftp" for
  // tests/support/misbehaving_ftp_server.py).
  void ServeFtp(const std::string& options, const std::string& extra_update_values = "",
                const std::string& server = "ftp") {
    ServeFtpFrom(server + " --root " + work_.Unix() + "/ftp " + kFtpAccount + " " + options,
                 "fleet", extra_update_values);
  }

  // The same with vsftpd (tests/support/vsftpd_server.py and its
  // `options`), which serves the packages to anonymous logins; the
  // Credential Manager holds the address anonymous logins give.
  void ServeVsftpd(const std::string& options, const std::string& extra_update_values = "") {
    credential_.reset();
    credential_ = std::make_unique<StoredCredential>(L"KORVANDEL/ftp/127.0.0.1", L"anonymous",
                                                     L"fleet@example.com");
    ServeFtpFrom("vsftpd --root " + work_.Unix() + "/ftp " + options, "anonymous",
                 extra_update_values);
  }

  // Starts the server the broker request names, for `user`, and writes the
  // settings.
  void ServeFtpFrom(const std::string& request, const std::string& user,
                    const std::string& extra_update_values) {
    ftp_.reset();
    ftp_ = std::make_unique<testing::BrokeredServer>(request);
    const std::string key =
        PemBody(testing::ReadWholeFile(work_.Windows() / "publisher-public.pem"));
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
                       "\"FtpUser\"=\"" + user + "\"\n"
                       "\"PublisherKey\"=\"-----BEGIN PUBLIC KEY-----" + key +
                       "-----END PUBLIC KEY-----\"\n" +
                       extra_update_values +
                       "\n"
                       "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Support]\n"
                       "\"EMail\"=\"help@fleet.example\"\n"
                       "\"Telephone\"=\"+1 555 0199\"\n")));
  }

  // Runs KORVANDEL.exe with `argument_text`, answering the question with
  // `answer` and every other box with OK.
  LauncherRun Run(const std::wstring& argument_text, int answer) {
    return RunLauncher(
        Wide(KORVANDEL_EXE), argument_text,
        [answer](const Box& box) { PressButton(box, box.title == kQuestionTitle ? answer : IDOK); },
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
  std::string InstalledSize(const std::string& name) const {
    const std::optional<std::string> bytes = ReadFileBytes(InstalledFile(name));
    return bytes ? std::to_string(bytes->size()) + " bytes" : "missing";
  }
  std::string Served(const std::string& package) const {
    return testing::ReadWholeFile(WebFolder() / package);
  }

  // Names the test's line in the failures of the checks below, which
  // would otherwise all point here.
  static ::testing::ScopedTrace CalledFrom(const Where& caller) {
    return ::testing::ScopedTrace(caller.file_name(), static_cast<int>(caller.line()),
                                  "checked from here");
  }

  // The files an update makes on its way, none of which may stay after an
  // update that did not happen.
  void ExpectNoUpdateLeftovers(Where caller = Where::current()) const {
    const auto trace = CalledFrom(caller);
    for (const char* left : {"kv32.upd", "_shell.upd", "kv32.upd.download",
                             "_shell.upd.download", "kv32.exe.new", "_shell.new"}) {
      EXPECT_FALSE(ReadFileBytes(InstalledFile(left)).has_value()) << left;
    }
  }

  // Runs KORVANDEL.exe with `arguments`, answering the question with
  // `answer`, and expects it to end well after asking the question and then
  // showing `further_boxes` ("title: text"), in that order.
  void RunExpectingTheQuestionThen(const std::string& arguments, int answer,
                                   const std::vector<std::string>& further_boxes,
                                   Where caller = Where::current()) {
    const auto trace = CalledFrom(caller);
    const LauncherRun run = Run(Wide(arguments), answer);
    EXPECT_EQ(run.exit_code, 0u);
    std::vector<std::string> expected{std::string(kQuestionTitle) + ": " + kQuestionText};
    expected.insert(expected.end(), further_boxes.begin(), further_boxes.end());
    EXPECT_EQ(BoxTexts(run), expected) << "the run log says:\n" << RunLogText();
  }

  // What the program's runs wrote to the user's run log.
  static std::string RunLogText() {
    wchar_t folder[MAX_PATH] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    return testing::ReadWholeFile(std::filesystem::path(folder) / "KORVANDEL" / kRunLogFileName);
  }

  // The client was started from its installed program with the launcher's
  // `arguments` passed through.
  void ExpectTheClientStartedWith(const std::string& arguments, Where caller = Where::current()) {
    const auto trace = CalledFrom(caller);
    EXPECT_EQ(ClientCommandLine(), InstalledFile("kv32.exe") + " " + arguments);
  }

  // Both installed files are still version 1. (The program files and the
  // client package are too large to print whole: their sizes stand in.)
  void ExpectVersion1Installed(Where caller = Where::current()) const {
    const auto trace = CalledFrom(caller);
    EXPECT_TRUE(Installed("kv32.exe") == version1_)
        << "the client program is not version 1: installed " << InstalledSize("kv32.exe")
        << ", version 1 " << version1_.size() << " bytes";
    EXPECT_EQ(Installed("_shell"), kShellVersion1);
  }

  // Both installed files are version 2, and the packages they came from
  // stay as the reference of the next check.
  void ExpectVersion2Installed(Where caller = Where::current()) const {
    const auto trace = CalledFrom(caller);
    EXPECT_TRUE(Installed("kv32.exe") == version2_)
        << "the client program is not version 2: installed " << InstalledSize("kv32.exe")
        << ", version 2 " << version2_.size() << " bytes";
    EXPECT_EQ(Installed("_shell"), kShellVersion2);
    EXPECT_TRUE(Installed("kv32.upd") == Served("kv32.upd"))
        << "the client package is not kept: installed " << InstalledSize("kv32.upd")
        << ", served " << Served("kv32.upd").size() << " bytes";
    EXPECT_EQ(Installed("_shell.upd"), Served("_shell.upd"));
  }

  // A run that asked, showed `further_boxes` and updated nothing: both
  // files as they were, nothing of the update left behind (so the next
  // check offers it again), and the installed client started with
  // `arguments`.
  void ExpectARunThatReplacedNothing(const std::string& arguments, int answer,
                                     const std::vector<std::string>& further_boxes,
                                     Where caller = Where::current()) {
    RunExpectingTheQuestionThen(arguments, answer, further_boxes, caller);
    ExpectVersion1Installed(caller);
    ExpectNoUpdateLeftovers(caller);
    ExpectTheClientStartedWith(arguments, caller);
  }

  testing::SharedTempFolder work_{"update-road"};
  TempFolder settings_folder_;
  std::string record_;
  std::string version1_;
  std::string version2_;
  std::unique_ptr<testing::BrokeredServer> http_;
  std::unique_ptr<testing::BrokeredServer> ftp_;
  std::unique_ptr<StoredCredential> credential_;
  ProgressSeen progress_;
};

}  // namespace kv::win32test

#endif  // KV_TESTS_APP_WINDOWS_KORVANDEL_EXE_UPDATE_FIXTURE_H_
