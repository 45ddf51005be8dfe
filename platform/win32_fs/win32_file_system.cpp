#include "platform/win32_fs/win32_file_system.h"

#include <windows.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/win32_common/wide_text.h"
#include "common/run_time_error.h"
#include "platform/win32_common/win32_error.h"

namespace kv {
namespace {

constexpr int kReplaceAttempts = 50;
constexpr DWORD kReplaceWaitMs = 100;
// What a replaced file passes on to its successor; never read-only, which
// would make the next replace fail.
constexpr DWORD kAttributesKept =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE file) : file_(file) {}
  ~Win32OutputFile() override { CloseHandle(file_); }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(file_, data, chunk, &written, nullptr)) {
        RaiseForWin32(GetLastError(), Win32FileAccess::kWrite);
      }
      data += written;
      size -= written;
    }
  }

  void Sync() override {
    if (!FlushFileBuffers(file_)) RaiseForWin32(GetLastError(), Win32FileAccess::kWrite);
  }

 private:
  HANDLE file_;
};

class Win32InputFile : public InputFile {
 public:
  explicit Win32InputFile(HANDLE file) : file_(file) {}
  ~Win32InputFile() override { CloseHandle(file_); }
  Win32InputFile(const Win32InputFile&) = delete;
  Win32InputFile& operator=(const Win32InputFile&) = delete;

  std::size_t Read(char* data, std::size_t size) override {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(file_, data, chunk, &got, nullptr)) {
      RaiseForWin32(GetLastError(), Win32FileAccess::kRead);
    }
    return got;
  }

 private:
  HANDLE file_;
};

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                  nullptr);
  if (length >= full.size()) {
    full.assign(length + 1, L'\0');
    length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return {};
  full.resize(length);
  return full;
}

// A folder link or junction at `path` goes as an empty folder does (its
// target's content stays); a real folder is refused.
void RemoveFolderLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !RemoveDirectoryW(path.c_str())) {
    RaiseForWin32(ERROR_ACCESS_DENIED, Win32FileAccess::kWrite);
  }
}

// Puts the open file `file` at `target` in place of whatever is there. Only
// the name is replaced: a link there is never opened, and the file a hard
// link shares keeps its bytes. (Deleting the name first is no way: under
// Wine a delete through a Unix link removes the file it leads to.)
bool MoveOpenFileTo(HANDLE file, const std::wstring& target) {
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(rename->FileName, target.data(), name_bytes);
  return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int round = 0; round < 2; ++round) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                                   static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.assign(length + 1, L'\0');
  }
  return {};
}

// The open file is the one `path` names itself, in its folder: not one
// that a link led to (under Wine a Unix link is followed without showing
// as a reparse point; its target's final path gives it away).
bool OpenedAtItsName(HANDLE file, const std::wstring& path) {
  const std::wstring full = FullPath(path);
  if (full.empty()) return false;
  const std::size_t split = full.find_last_of(L'\\');
  if (split == std::wstring::npos) return false;
  const std::wstring folder_name = full.substr(0, split + 1);
  HANDLE folder = CreateFileW(folder_name.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  std::wstring expected = FinalPath(folder);
  CloseHandle(folder);
  if (expected.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  expected += full.substr(split + 1);
  const std::wstring opened = FinalPath(file);
  return !opened.empty() &&
         CompareStringOrdinal(opened.c_str(), static_cast<int>(opened.size()), expected.c_str(),
                              static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// Another process has the target open without leave to replace it; the
// system reports this as a sharing violation or as access denied.
bool MayBeHeldByAnother(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_ACCESS_DENIED;
}

}  // namespace

Win32FileSystem::Win32FileSystem()
    : Win32FileSystem([](int attempt) {
        if (attempt >= kReplaceAttempts) return false;
        Sleep(kReplaceWaitMs);
        return true;
      }) {}

Win32FileSystem::Win32FileSystem(RetryWait retry_wait) : retry_wait_(std::move(retry_wait)) {}

std::string Win32FileSystem::HostPath(const std::string& path) { return path; }

bool Win32FileSystem::FindFirst(const std::string& pattern) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(Widen(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

std::optional<std::int64_t> Win32FileSystem::FileLength(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                   info.nFileSizeLow);
}

std::optional<DateTime> Win32FileSystem::ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &info)) {
    return std::nullopt;
  }
  // The zone's present bias, as the server's date is converted with it too:
  // both sides of the comparison then shift alike.
  FILETIME local{};
  SYSTEMTIME time{};
  if (!FileTimeToLocalFileTime(&info.ftLastWriteTime, &local) ||
      !FileTimeToSystemTime(&local, &time)) {
    return std::nullopt;
  }
  return DateTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

std::unique_ptr<OutputFile> Win32FileSystem::OpenForWrite(const std::string& path, bool append) {
  const std::wstring wide = Widen(path);
  if (append) {
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // Bytes appended through a link, or to a file with a second name
      // elsewhere, would land outside the folder.
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(file, &info) ||
          (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
          info.nNumberOfLinks != 1 || !OpenedAtItsName(file, wide)) {
        CloseHandle(file);
        Raise(kErrPathFileAccess);
      }
      if (SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
          GetLastError() != NO_ERROR) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        RaiseForWin32(code, Win32FileAccess::kWrite);
      }
      return std::make_unique<Win32OutputFile>(file);
    }
    // Nothing there yet: made new below, as an open that may create would
    // follow a dangling link.
    if (const DWORD code = GetLastError(); code != ERROR_FILE_NOT_FOUND) {
      RaiseForWin32(code, Win32FileAccess::kWrite);
    }
  }
  const std::wstring full = FullPath(wide);
  if (full.empty()) RaiseForWin32(ERROR_PATH_NOT_FOUND, Win32FileAccess::kWrite);
  RemoveFolderLink(full);
  // Made under a name of its own, so nothing planted can be opened, then
  // moved onto the name.
  static LONG made = 0;
  const std::wstring fresh = full + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(InterlockedIncrement(&made)) + L".part";
  HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) Raise(kErrPathFileAccess);
    RaiseForWin32(code, Win32FileAccess::kWrite);
  }
  if (!MoveOpenFileTo(file, full)) {
    DWORD code = GetLastError();
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
    CloseHandle(file);
    // A folder, or a file another program holds, at the name.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) code = ERROR_ACCESS_DENIED;
    RaiseForWin32(code, Win32FileAccess::kWrite);
  }
  return std::make_unique<Win32OutputFile>(file);
}

std::unique_ptr<InputFile> Win32FileSystem::OpenForRead(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RaiseForWin32(ERROR_ACCESS_DENIED, Win32FileAccess::kRead);
  }
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) RaiseForWin32(GetLastError(), Win32FileAccess::kRead);
  return std::make_unique<Win32InputFile>(file);
}

bool Win32FileSystem::Delete(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A folder link goes, never what it leads to; a real folder stays.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && RemoveDirectoryW(wide.c_str());
  }
  // Under Wine a delete through a Unix link removes the file it leads to:
  // an empty file of our own takes the name first, and that is deleted.
  const std::wstring full = FullPath(wide);
  if (full.empty()) return false;
  static LONG made = 0;
  const std::wstring fresh = full + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(InterlockedIncrement(&made)) + L".gone";
  HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool moved = MoveOpenFileTo(file, full);
  FILE_DISPOSITION_INFO remove{TRUE};
  const bool removed =
      SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove) != 0;
  CloseHandle(file);
  return moved && removed;
}

void Win32FileSystem::Replace(const std::string& from, const std::string& to) {
  const std::wstring source = Widen(from);
  const std::wstring target = Widen(to);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A move replaces a file link itself, but fails on a folder link.
      RemoveFolderLink(target);
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      const DWORD kept = attributes & kAttributesKept;
      if (kept != 0) {
        SetFileAttributesW(source.c_str(), GetFileAttributesW(source.c_str()) | kept);
      }
    }
  }
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return;
    }
    const DWORD code = GetLastError();
    if (!MayBeHeldByAnother(code) || !retry_wait_(attempt)) {
      RaiseForWin32(code, Win32FileAccess::kWrite);
    }
  }
}

}  // namespace kv
