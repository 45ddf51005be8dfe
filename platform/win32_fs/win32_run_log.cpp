/*
 * Appends one stamped line per event to a log file in the given folder, opening the file lazily on
 * the first Write and holding the handle until destruction. Before each line Write compares the
 * file's size with the limit; when the line would pass it, the handle is closed, the file under
 * the log's name is moved aside to the older log's name, and a fresh file is opened. Any failure
 * to open sets given_up_, after which every later Write returns at once.
 */
#include "platform/win32_fs/win32_run_log.h"

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "common/run_log_line.h"
#include "platform/win32_common/wide_text.h"

namespace kv {
namespace {

// Local time to the millisecond plus this process's id, formatted by RunLogLine.
std::string LineFor(const std::string& event) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const DateTime at{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  return RunLogLine(at, now.wMilliseconds, GetCurrentProcessId(), event);
}

// False for a missing path, a file, or a link or junction to a folder.
bool IsPlainFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

// Empty when LOCALAPPDATA is unset, or when it grew between the size query and the read (got >=
// needed).
std::string DefaultRunLogFolder() {
  const DWORD needed = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (needed == 0) return "";
  std::vector<wchar_t> buffer(needed);
  const DWORD got = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), needed);
  if (got == 0 || got >= needed) return "";
  return Narrow(std::wstring(buffer.data(), got)) + "\\KORVANDEL";
}

Win32RunLog::Win32RunLog(std::string folder, std::size_t limit_bytes)
    : folder_(std::move(folder)), limit_bytes_(limit_bytes) {}

Win32RunLog::~Win32RunLog() { CloseFile(); }

bool Win32RunLog::OpenFile() {
  if (folder_.empty()) return false;
  const std::wstring folder = Widen(folder_);
  // Its failure, for instance on a folder that already exists, is ignored; the check below
  // decides.
  CreateDirectoryW(folder.c_str(), nullptr);
  if (!IsPlainFolder(folder)) return false;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a planted link itself, never its
  // target; it is then refused below. Other runs may read, append and
  // move the log aside meanwhile.
  HANDLE file = CreateFileW(Widen(FilePath()).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  // A second name would put the appended lines into a file elsewhere as well.
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      info.nNumberOfLinks != 1) {
    CloseHandle(file);
    return false;
  }
  file_ = file;
  return true;
}

void Win32RunLog::CloseFile() {
  if (file_ != nullptr) CloseHandle(static_cast<HANDLE>(file_));
  file_ = nullptr;
}

void Win32RunLog::Write(const std::string& event) {
  if (given_up_) return;
  if (file_ == nullptr && !OpenFile()) {
    given_up_ = true;
    return;
  }
  const std::string line = LineFor(event);
  LARGE_INTEGER size{};
  // An empty file never moves aside, so one line over the limit is still written. With a limit of
  // 1000, a size of 990 and a line of 20, the total is 1010 > 1000 and the log moves aside.
  if (GetFileSizeEx(static_cast<HANDLE>(file_), &size) && size.QuadPart > 0 &&
      static_cast<std::size_t>(size.QuadPart) + line.size() > limit_bytes_) {
    // Another run may have started a fresh log meanwhile: only the file
    // under the log's name, still too full, is moved aside.
    CloseFile();
    const std::wstring path = Widen(FilePath());
    WIN32_FILE_ATTRIBUTE_DATA named{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &named) &&
        (named.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        ((static_cast<std::uint64_t>(named.nFileSizeHigh) << 32) | named.nFileSizeLow) +
                line.size() >
            limit_bytes_) {
      MoveFileExW(path.c_str(), Widen(folder_ + "\\" + kOlderRunLogFileName).c_str(),
                  MOVEFILE_REPLACE_EXISTING);
    }
    // When the move was skipped or failed, OPEN_ALWAYS reopens the same file and the line is
    // appended to it anyway.
    if (!OpenFile()) {
      given_up_ = true;
      return;
    }
  }
  DWORD written = 0;
  // A full disk costs the line, never the run.
  WriteFile(static_cast<HANDLE>(file_), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

}  // namespace kv
