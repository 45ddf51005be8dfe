#include "platform/win32_fs/win32_installation_lock.h"

#include <cstdio>
#include <vector>

#include "platform/win32_common/wide_text.h"

namespace kv {
namespace {

std::wstring FullLowerPath(const std::string& folder) {
  std::wstring path = Widen(folder);
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed > 0) {
    std::vector<wchar_t> full(needed);
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length > 0 && length < needed) path.assign(full.data(), length);
  }
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (!path.empty()) CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

// FNV-1a over the path's UTF-16 units: a name of fixed length for a path
// of any length (names are limited to MAX_PATH).
std::uint64_t Fingerprint(const std::wstring& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t unit : text) {
    hash = (hash ^ static_cast<std::uint16_t>(unit)) * 1099511628211ull;
  }
  return hash;
}

// The mutex of `name` in `space`, made or opened; null when it cannot be.
HANDLE MutexIn(const wchar_t* space, const std::wstring& name) {
  const std::wstring full = std::wstring(space) + name;
  // No security attributes: the handle is not inherited.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, full.c_str());
  if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    // Made by another user: waiting on it is enough.
    mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, full.c_str());
  }
  return mutex;
}

}  // namespace

std::wstring Win32InstallationLock::NameFor(const std::string& folder) {
  wchar_t hex[17] = {};
  std::swprintf(hex, 17, L"%016llx",
                static_cast<unsigned long long>(Fingerprint(FullLowerPath(folder))));
  return std::wstring(L"KORVANDEL-update-") + hex;
}

Win32InstallationLock::~Win32InstallationLock() { Let(); }

void Win32InstallationLock::Let() {
  if (mutex_ == nullptr) return;
  if (held_) ReleaseMutex(mutex_);
  CloseHandle(mutex_);
  mutex_ = nullptr;
  held_ = false;
}

InstallationLock::Result Win32InstallationLock::TryTake(const std::string& folder,
                                                        std::int32_t wait_ms) {
  Let();
  const std::wstring name = NameFor(folder);
  mutex_ = MutexIn(L"Global\\", name);
  if (mutex_ == nullptr) mutex_ = MutexIn(L"Local\\", name);
  if (mutex_ == nullptr) return Result::kUnavailable;
  switch (WaitForSingleObject(mutex_, static_cast<DWORD>(wait_ms < 0 ? 0 : wait_ms))) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder died: the lock is ours
      held_ = true;
      return Result::kTaken;
    case WAIT_TIMEOUT:
      Let();
      return Result::kBusy;
    default:
      Let();
      return Result::kUnavailable;
  }
}

}  // namespace kv
