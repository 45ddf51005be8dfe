// KORVANDEL.exe under Wine for a user who may not write the installation
// folder, as on a Windows machine where no administrator granted the
// access: run by scripts/lib/wine-run-unprivileged.sh, without root's rights
// (root writes whatever a folder's mode says), in a prefix of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/windows/korvandel_exe_update_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::BrokeredServer;
using win32test::InstalledFile;
using win32test::kInstallFolder;
using win32test::kUnableToUpdateBox;
using win32test::Utf8;
using win32test::Wide;

// The Linux path Wine keeps a Windows path at.
std::string UnixPath(const std::string& windows_path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                             "wine_get_unix_file_name")));
  if (to_unix == nullptr) throw std::runtime_error("not running under Wine");
  char* unix_path = to_unix(Wide(windows_path).c_str());
  if (unix_path == nullptr) throw std::runtime_error("no Linux path for " + windows_path);
  std::string path = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return path;
}

// The installation folder without write permission for anyone while the
// object lives; the broker, which keeps the rights it was started with,
// changes the modes on the Linux side.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& windows_path) : unix_path_(UnixPath(windows_path)) {
    BrokeredServer("read-only " + unix_path_);
  }
  ~ReadOnlyFolder() { BrokeredServer("writable " + unix_path_); }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  std::string unix_path_;
};

// Every file and folder under `top` with its size and time of last change,
// leaving out `except` and what is in it.
std::map<std::string, std::string> Snapshot(const fs::path& top, const fs::path& except) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  const std::string left_out = Utf8(except.wstring());
  for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied,
                                           error),
       end;
       it != end; it.increment(error)) {
    if (error) break;
    const std::string path = Utf8(it->path().wstring());
    if (path.rfind(left_out, 0) == 0) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    std::error_code ignored;
    std::string facts = it->is_directory(ignored) ? "folder" : std::to_string(it->file_size(ignored));
    facts += " " + std::to_string(it->last_write_time(ignored).time_since_epoch().count());
    entries[path] = facts;
  }
  return entries;
}

// What differs between two snapshots, one line a path.
std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changes;
  for (const auto& [path, facts] : after) {
    const auto was = before.find(path);
    if (was == before.end()) {
      changes.push_back("new: " + path);
    } else if (was->second != facts) {
      changes.push_back("changed: " + path);
    }
  }
  for (const auto& [path, facts] : before) {
    if (after.find(path) == after.end()) changes.push_back("gone: " + path);
  }
  return changes;
}

// The folders the program could write to besides the installation folder:
// the whole prefix's drive C: (the user's profile, a virtual store, the
// temp folders) and the Linux home folder it runs with.
std::vector<fs::path> PlacesAround() {
  wchar_t windows_folder[MAX_PATH] = {};
  GetWindowsDirectoryW(windows_folder, MAX_PATH);
  std::vector<fs::path> places{fs::path(windows_folder).root_path()};
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    std::string path = std::string("Z:") + home;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    places.emplace_back(Wide(path));
  }
  return places;
}

class KorvandelExeReadOnlyFolderTest : public win32test::KorvandelExeUpdateTest {
 protected:
  void SetUp() override {
    win32test::KorvandelExeUpdateTest::SetUp();
    if (HasFatalFailure()) return;
    ServeFtp("");
  }

  std::map<std::string, std::string> SnapshotAround() const {
    std::map<std::string, std::string> all;
    for (const fs::path& place : PlacesAround()) {
      all.merge(Snapshot(place, fs::path(Wide(settings_folder_.Path()))));
    }
    return all;
  }
};

TEST_F(KorvandelExeReadOnlyFolderTest, EachPackageFailsNothingIsWrittenElsewhereAndTheClientStarts) {
  const ReadOnlyFolder read_only(kInstallFolder);
  // The test means nothing where the folder can still be written.
  const HANDLE probe = CreateFileW(Wide(InstalledFile("write-probe")).c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD probe_error = GetLastError();
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    DeleteFileW(Wide(InstalledFile("write-probe")).c_str());
    FAIL() << "the installation folder is still writable: run this test through "
              "scripts/lib/wine-run-unprivileged.sh, not with root's rights";
  }
  ASSERT_EQ(probe_error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

  const std::map<std::string, std::string> before = SnapshotAround();
  // The download cannot be written: each stale package fails on its own.
  RunExpectingTheQuestionThen("/fleet", IDYES, {kUnableToUpdateBox, kUnableToUpdateBox});
  ExpectTheClientStartedWith("/fleet");
  // The run log is the one file the program keeps elsewhere, in the user's
  // own local application data.
  std::vector<std::string> changes;
  for (const std::string& change : Changes(before, SnapshotAround())) {
    const bool run_log = change.find("AppData\\Local\\KORVANDEL") != std::string::npos ||
                         change.ends_with("AppData\\Local");
    if (!run_log) changes.push_back(change);
  }
  EXPECT_EQ(changes, std::vector<std::string>{})
      << "the program wrote outside its own folder, or into it";
  ExpectVersion1Installed();
}

}  // namespace
}  // namespace kv
