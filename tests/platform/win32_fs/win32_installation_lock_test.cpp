// The installation lock between two real processes under Wine: this test
// program starts a copy of itself that holds the lock.
#include "platform/win32_fs/win32_installation_lock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::Wide;

// Not the real installation's folder: the program tests that run meanwhile
// take that one's lock.
constexpr char kFolder[] = "C:\\Program Files\\KORVANDEL-lock-test";

std::wstring Variable(const wchar_t* name) {
  wchar_t value[512] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 512);
  return length > 0 && length < 512 ? std::wstring(value, length) : std::wstring();
}

// A launcher that holds the lock of a folder until the test lets it go:
// it runs only in the copy started by HolderProcess.
TEST(InstallationLockHolder, HoldsTheLockUntilToldToEnd) {
  const std::wstring folder = Variable(L"KV_LOCK_HOLD_FOLDER");
  if (folder.empty()) GTEST_SKIP() << "runs only as the other process";
  Win32InstallationLock lock;
  ASSERT_EQ(lock.TryTake(win32test::Utf8(folder), 0), InstallationLock::Result::kTaken);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, Variable(L"KV_LOCK_READY").c_str());
  HANDLE end = OpenEventW(SYNCHRONIZE, FALSE, Variable(L"KV_LOCK_END").c_str());
  ASSERT_NE(ready, nullptr);
  ASSERT_NE(end, nullptr);
  SetEvent(ready);
  WaitForSingleObject(end, 120000);
  // Dying while holding it, as a crashed launcher does, leaves it
  // abandoned.
  if (Variable(L"KV_LOCK_DIE") == L"1") TerminateProcess(GetCurrentProcess(), 3);
}

// The other process, holding the lock of `folder` once started.
class HolderProcess {
 public:
  HolderProcess(const std::string& folder, bool die) {
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64());
    const std::wstring ready_name = L"kv-lock-ready-" + tag;
    const std::wstring end_name = L"kv-lock-end-" + tag;
    ready_ = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    end_ = CreateEventW(nullptr, TRUE, FALSE, end_name.c_str());
    SetEnvironmentVariableW(L"KV_LOCK_HOLD_FOLDER", Wide(folder).c_str());
    SetEnvironmentVariableW(L"KV_LOCK_READY", ready_name.c_str());
    SetEnvironmentVariableW(L"KV_LOCK_END", end_name.c_str());
    SetEnvironmentVariableW(L"KV_LOCK_DIE", die ? L"1" : L"0");
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    process_ = win32test::StartProcess(
        self, L"holder --gtest_filter=InstallationLockHolder.HoldsTheLockUntilToldToEnd");
    for (const wchar_t* name :
         {L"KV_LOCK_HOLD_FOLDER", L"KV_LOCK_READY", L"KV_LOCK_END", L"KV_LOCK_DIE"}) {
      SetEnvironmentVariableW(name, nullptr);
    }
    HANDLE either[] = {ready_, process_.hProcess};
    holding_ = WaitForMultipleObjects(2, either, FALSE, 60000) == WAIT_OBJECT_0;
  }
  ~HolderProcess() {
    End();
    CloseHandle(ready_);
    CloseHandle(end_);
  }
  bool Holding() const { return holding_; }
  // Lets it go on to its end (or its death) and waits for that.
  void End() {
    if (process_.hProcess == nullptr) return;
    SetEvent(end_);
    if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 9);
    }
    CloseHandle(process_.hProcess);
    process_.hProcess = nullptr;
  }

 private:
  HANDLE ready_ = nullptr;
  HANDLE end_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool holding_ = false;
};

TEST(Win32InstallationLockTest, ASecondLauncherWaitsUntilTheFirstLetsGo) {
  HolderProcess first(kFolder, false);
  ASSERT_TRUE(first.Holding());
  Win32InstallationLock second;
  const ULONGLONG before = GetTickCount64();
  EXPECT_EQ(second.TryTake(kFolder, 300), InstallationLock::Result::kBusy);
  EXPECT_GE(GetTickCount64() - before, 250u) << "it waited as long as asked";
  // The same folder written otherwise is the same lock; another folder is not.
  EXPECT_EQ(second.TryTake("c:\\program files\\korvandel-lock-test\\", 0),
            InstallationLock::Result::kBusy);
  EXPECT_EQ(second.TryTake("C:\\Program Files\\KORVANDEL-lock-test-other", 0),
            InstallationLock::Result::kTaken);
  first.End();
  EXPECT_EQ(second.TryTake(kFolder, 30000), InstallationLock::Result::kTaken);
}

TEST(Win32InstallationLockTest, TheLockOfALauncherThatDiedIsFree) {
  HolderProcess first(kFolder, true);
  ASSERT_TRUE(first.Holding());
  Win32InstallationLock second;
  EXPECT_EQ(second.TryTake(kFolder, 0), InstallationLock::Result::kBusy);
  // A handle kept open keeps the mutex alive past its holder's death, so
  // the next take finds it abandoned rather than made anew.
  HANDLE kept = OpenMutexW(SYNCHRONIZE, FALSE,
                           (L"Global\\" + Win32InstallationLock::NameFor(kFolder)).c_str());
  ASSERT_NE(kept, nullptr) << "the lock lives in the machine-wide namespace";
  first.End();
  EXPECT_EQ(second.TryTake(kFolder, 30000), InstallationLock::Result::kTaken);
  CloseHandle(kept);
}

TEST(Win32InstallationLockTest, AHeldLockIsLetGoWhenItsObjectGoes) {
  {
    Win32InstallationLock mine;
    ASSERT_EQ(mine.TryTake(kFolder, 0), InstallationLock::Result::kTaken);
    HolderProcess other(kFolder, false);
    EXPECT_FALSE(other.Holding()) << "the other launcher got a held lock";
  }
  HolderProcess other(kFolder, false);
  EXPECT_TRUE(other.Holding());
}

TEST(Win32InstallationLockTest, EveryWritingOfAFolderNamesOneMutex) {
  const std::wstring name = Win32InstallationLock::NameFor("C:\\Program Files\\KORVANDEL");
  EXPECT_EQ(name.rfind(L"KORVANDEL-update-", 0), 0u);
  EXPECT_EQ(name.size(), 17u + 16u);
  for (const char* same : {"c:\\program files\\korvandel", "C:\\PROGRAM FILES\\KORVANDEL\\",
                           "C:\\Program Files\\KORVANDEL\\.", "C:\\Program Files\\x\\..\\KORVANDEL"}) {
    EXPECT_EQ(Win32InstallationLock::NameFor(same), name) << same;
  }
  for (const char* other : {"C:\\Program Files\\KORVANDEL2", "D:\\Program Files\\KORVANDEL",
                            "C:\\Program Files"}) {
    EXPECT_NE(Win32InstallationLock::NameFor(other), name) << other;
  }
}

}  // namespace
}  // namespace kv
