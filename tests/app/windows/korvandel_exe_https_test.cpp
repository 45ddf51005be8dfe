// The update road of KORVANDEL.exe under Wine when the settings name a
// package address: both packages come over HTTPS from nginx, whose
// certificate the fleet's own authority signed, directly and through the
// proxy the prefix's Internet settings name; a download cut short is
// continued by the next run only while the server's file is the same one.
// The FTP server holds no package, so whatever is installed came over HTTPS.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/windows/korvandel_exe_update_fixture.h"

namespace kv {
namespace {

using testing::BrokeredServer;
using testing::ReadWholeFile;
using testing::SharedTempFolder;
using win32test::Box;
using win32test::InstalledFile;
using win32test::kQuestionTitle;
using win32test::kUnableToUpdateBox;
using win32test::LauncherRun;
using win32test::RegString;
using win32test::Wide;

constexpr wchar_t kInternetSettings[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A value of the user's Internet settings, put back as it was when the
// object goes.
class ScopedInternetSetting {
 public:
  ScopedInternetSetting(const wchar_t* name, DWORD type, const void* data, DWORD size)
      : name_(name) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key_, nullptr);
    DWORD old_size = sizeof old_;
    had_ = RegQueryValueExW(key_, name, nullptr, &old_type_, old_, &old_size) == ERROR_SUCCESS;
    old_size_ = old_size;
    RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size);
  }
  ~ScopedInternetSetting() {
    if (had_) {
      RegSetValueExW(key_, name_, 0, old_type_, old_, old_size_);
    } else {
      RegDeleteValueW(key_, name_);
    }
    RegCloseKey(key_);
  }
  ScopedInternetSetting(const ScopedInternetSetting&) = delete;
  ScopedInternetSetting& operator=(const ScopedInternetSetting&) = delete;

 private:
  const wchar_t* name_;
  HKEY key_ = nullptr;
  bool had_ = false;
  DWORD old_type_ = 0;
  BYTE old_[1024] = {};
  DWORD old_size_ = 0;
};

BOOL CALLBACK CloseProgressWindowOf(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  if (owner == static_cast<DWORD>(process) &&
      std::wstring(class_name) == L"KorvandelProgressWindow" && IsWindowVisible(window)) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

class KorvandelExeHttpsTest : public win32test::KorvandelExeUpdateTest {
 protected:
  void SetUp() override {
    win32test::KorvandelExeUpdateTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {"kv32.upd", "_shell.upd"}) {
      std::filesystem::remove(FtpFolder() / name);
    }
    // ca.pem signed nginx's certificate for 127.0.0.1.
    BrokeredServer made("tls-ca " + pki_.Unix());
    nginx_ = std::make_unique<BrokeredServer>("nginx-tls --root " + work_.Unix() +
                                              "/web --cert " + pki_.Unix() +
                                              "/server.pem --log " + Unix("access.log"));
  }

  // Points the settings at the packages under `path` on nginx (its
  // "/slow/" copy is served at a rate a watcher can cut), trusting the
  // fleet's authority from a file in the prefix unless `with_bundle` is
  // false.
  void ServeOverHttps(const std::string& path, bool with_bundle = true) {
    std::string values = "\"PackageUrl\"=" +
                         RegString("https://127.0.0.1:" + std::to_string(nginx_->Port()) + path) +
                         "\n";
    if (with_bundle) {
      const std::string ca_file = settings_folder_.Write(
          "fleet-package-ca.pem", ReadWholeFile(pki_.Windows() / "ca.pem"));
      values += "\"PackageCaFile\"=" + RegString(ca_file) + "\n";
    }
    ServeFtp("", values);
  }

  // nginx writes a request's line once its answer has ended.
  std::string AccessLogOnceItShows(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string log;
    while ((log = ReadWholeFile(work_.Windows() / "access.log")).find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return log;
  }
  void ClearAccessLog() const { testing::WriteWholeFile(work_.Windows() / "access.log", ""); }

  // The line of a whole package sent unasked for a range.
  std::string WholeLine(const std::string& package, const std::string& path = "/upd/") const {
    return " 200 \"-\" \"-\" " + std::to_string(Served(package).size()) + " " + path + package;
  }

  SharedTempFolder pki_{"https-pki"};
  std::unique_ptr<BrokeredServer> nginx_;
};

TEST_F(KorvandelExeHttpsTest, YesInstallsBothPackagesFromTheServerTheFleetsAuthorityVouchesFor) {
  ServeOverHttps("/upd/");
  RunExpectingTheQuestionThen("/fleet", IDYES, {});
  ExpectVersion2Installed();
  ExpectTheClientStartedWith("/fleet");
  const std::string log = AccessLogOnceItShows(WholeLine("kv32.upd"));
  EXPECT_NE(log.find(WholeLine("kv32.upd")), std::string::npos) << log;
  EXPECT_NE(log.find(WholeLine("_shell.upd")), std::string::npos) << log;
}

TEST_F(KorvandelExeHttpsTest, WithoutTheBundleTheServerIsRefusedAndTheClientStillStarts) {
  ServeOverHttps("/upd/", false);
  ExpectARunThatReplacedNothing("/fleet", IDYES, {kUnableToUpdateBox, kUnableToUpdateBox});
  // The system's roots do not know the fleet's authority: no package was
  // asked for.
  EXPECT_EQ(ReadWholeFile(work_.Windows() / "access.log").find(".upd"), std::string::npos);
}

TEST_F(KorvandelExeHttpsTest, TheProxyOfTheUsersInternetSettingsCarriesThePackages) {
  BrokeredServer proxy("tinyproxy --log " + Unix("proxy.log"));
  const DWORD enable = 1;
  const std::wstring server = Wide(proxy.HostText());
  const ScopedInternetSetting proxy_enable(L"ProxyEnable", REG_DWORD, &enable, sizeof enable);
  const ScopedInternetSetting proxy_server(
      L"ProxyServer", REG_SZ, server.c_str(),
      static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
  ServeOverHttps("/upd/");
  RunExpectingTheQuestionThen("/fleet", IDYES, {});
  ExpectVersion2Installed();
  ExpectTheClientStartedWith("/fleet");
  const std::string log = ReadWholeFile(work_.Windows() / "proxy.log");
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(nginx_->Port())), std::string::npos)
      << log;
}

TEST_F(KorvandelExeHttpsTest, ADeltaFromTheWebServerReplacesTheClientWithoutTheFullPackage) {
  // Release 1000 is installed with its package kept; nginx has release 2000
  // whole and as a delta from 1000.
  ASSERT_TRUE(CopyFileW(Wide(KV32_SAMPLE).c_str(), (work_.Windows() / "kv32-v1.exe").c_str(),
                        FALSE));
  Publish("pack --release 1000 " + Unix("kv32-v1.exe") + " kv32.exe " + Unix("publisher.pem") +
          " " + Unix("kv32-v1.upd"));
  ASSERT_TRUE(CopyFileW((work_.Windows() / "kv32-v1.upd").c_str(),
                        Wide(InstalledFile("kv32.upd")).c_str(), FALSE));
  Publish("pack --force --release 2000 " + Unix("kv32-v2.exe") + " kv32.exe " +
          Unix("publisher.pem") + " " + Unix("web/upd/kv32.upd"));
  Publish("delta --release 2000 " + Unix("kv32-v1.upd") + " " + Unix("kv32-v2.exe") +
          " kv32.exe " + Unix("publisher.pem") + " " + Unix("web/upd/kv32.upd.from-1000"));
  ServeOverHttps("/upd/");
  RunExpectingTheQuestionThen("/fleet", IDYES, {});
  EXPECT_TRUE(Installed("kv32.exe") == version2_) << "installed " << InstalledSize("kv32.exe");
  EXPECT_EQ(Installed("_shell"), win32test::kShellVersion2);
  ExpectTheClientStartedWith("/fleet");
  const std::string delta = ReadWholeFile(WebFolder() / "kv32.upd.from-1000");
  EXPECT_TRUE(Installed("kv32.upd") == delta) << "the kept copy is the delta";
  const std::string log = AccessLogOnceItShows(WholeLine("_shell.upd"));
  EXPECT_NE(log.find(" 200 \"-\" \"-\" " + std::to_string(delta.size()) +
                     " /upd/kv32.upd.from-1000"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(WholeLine("kv32.upd")), std::string::npos) << "no full client package: " << log;
}

// Both cases start alike: the first run is cut by the user a little way
// into the client package, which stays as a download for the next run.
class KorvandelExeHttpsResumeTest : public KorvandelExeHttpsTest {
 protected:
  static constexpr std::size_t kCutAfter = 256 * 1024;

  // The first run, cut; the length of the download it left.
  std::int64_t RunCut() {
    ServeOverHttps("/slow/upd/");
    const LauncherRun run = Run(L"first", IDYES, [](DWORD process) {
      // Its size only: the program holds the file open for writing.
      WIN32_FILE_ATTRIBUTE_DATA download{};
      if (GetFileAttributesExW(Wide(InstalledFile("kv32.upd.download")).c_str(),
                               GetFileExInfoStandard, &download) &&
          (static_cast<std::uint64_t>(download.nFileSizeHigh) << 32 | download.nFileSizeLow) >
              kCutAfter) {
        EnumWindows(CloseProgressWindowOf, static_cast<LPARAM>(process));
      }
    });
    EXPECT_EQ(run.exit_code, 0u);
    const std::vector<std::string> boxes = win32test::BoxTexts(run);
    EXPECT_FALSE(boxes.empty());
    for (std::size_t at = 1; at < boxes.size(); ++at) EXPECT_EQ(boxes[at], kUnableToUpdateBox);
    EXPECT_TRUE(Installed("kv32.exe") == version1_);
    const std::optional<std::string> kept =
        win32test::ReadFileBytes(InstalledFile("kv32.upd.download"));
    if (!kept) return -1;
    EXPECT_TRUE(Served("kv32.upd").compare(0, kept->size(), *kept) == 0)
        << "the download holds what the server sent";
    DeleteFileW(Wide(record_).c_str());
    ClearAccessLog();
    return static_cast<std::int64_t>(kept->size());
  }

  // Runs with Yes answering `answer` to the question and calling `watch`.
  LauncherRun Run(const std::wstring& arguments, int answer,
                  const std::function<void(DWORD)>& watch) {
    return win32test::RunLauncher(
        Wide(KORVANDEL_EXE), arguments,
        [answer](const Box& box) {
          win32test::PressButton(box, box.title == kQuestionTitle ? answer : IDOK);
        },
        watch);
  }
  using KorvandelExeHttpsTest::Run;
};

TEST_F(KorvandelExeHttpsResumeTest, TheNextRunAsksForTheRestOnlyIfTheFileIsStillTheSame) {
  const std::string package = Served("kv32.upd");
  const std::int64_t kept = RunCut();
  ASSERT_GT(kept, 0);
  ASSERT_LT(kept, static_cast<std::int64_t>(package.size()));

  RunExpectingTheQuestionThen("second", IDYES, {});
  ExpectVersion2Installed();
  ExpectTheClientStartedWith("second");
  const std::string rest = " 206 \"bytes=" + std::to_string(kept) + "-\" \"\\x22";
  const std::string log = AccessLogOnceItShows(rest);
  EXPECT_NE(log.find(rest + ""), std::string::npos) << log;
  EXPECT_NE(log.find(" " + std::to_string(package.size() - kept) + " /slow/upd/kv32.upd"),
            std::string::npos)
      << "only the rest came: " << log;
  EXPECT_EQ(log.find(WholeLine("kv32.upd", "/slow/upd/")), std::string::npos)
      << "the whole file never came again: " << log;
}

TEST_F(KorvandelExeHttpsResumeTest, AFileReplacedBetweenTheRunsIsFetchedWholeAndNeverSpliced) {
  const std::int64_t kept = RunCut();
  ASSERT_GT(kept, 0);

  // Another release of the client, published meanwhile under the same name.
  const std::string version3 = ReadWholeFile(Path(Wide(KV32_SAMPLE))) +
                               win32test::Filler(win32test::kVersion2Filler + 4096) +
                               "KV32-SAMPLE-VERSION-3";
  testing::WriteWholeFile(work_.Windows() / "kv32-v3.exe", version3);
  Publish("pack --force " + Unix("kv32-v3.exe") + " kv32.exe " + Unix("publisher.pem") + " " +
          Unix("web/upd/kv32.upd"));
  // A later date, whichever second the two were packed in.
  const Path served = WebFolder() / "kv32.upd";
  std::filesystem::last_write_time(served,
                                   std::filesystem::last_write_time(served) + std::chrono::hours(1));

  RunExpectingTheQuestionThen("second", IDYES, {});
  EXPECT_TRUE(Installed("kv32.exe") == version3)
      << "the client program is not the new release: installed " << InstalledSize("kv32.exe");
  EXPECT_TRUE(Installed("kv32.upd") == Served("kv32.upd"));
  ExpectTheClientStartedWith("second");
  const std::string whole = WholeLine("kv32.upd", "/slow/upd/");
  const std::string log = AccessLogOnceItShows(whole);
  // The look at the package's signed front already shows another release,
  // so the rest of the old one is not even asked for.
  EXPECT_EQ(log.find("\"bytes=" + std::to_string(kept) + "-\""), std::string::npos)
      << "the old download was not continued: " << log;
  EXPECT_NE(log.find(whole), std::string::npos) << "the whole file came again: " << log;
  EXPECT_EQ(log.find(" 206 "), std::string::npos) << "nothing spliced: " << log;
}

}  // namespace
}  // namespace kv
