#ifndef KV_TESTS_SUPPORT_WIN32_TEST_SUPPORT_H_
#define KV_TESTS_SUPPORT_WIN32_TEST_SUPPORT_H_

// Helpers for the tests of the Windows program, run under Wine.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace kv::win32test {

inline std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

inline std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

// A fresh folder under the Windows temp folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::wstring name = std::wstring(base) + L"kv-test-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount64()) + L"-" +
                                std::to_wstring(attempt);
      if (CreateDirectoryW(name.c_str(), nullptr)) {
        path_ = Utf8(name);
        return;
      }
    }
    throw std::runtime_error("no temp folder");
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(Wide(path_)), ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's Windows path, UTF-8, without a trailing backslash.
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }

  std::string Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path file(Wide(*this / relative));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return *this / relative;
  }

 private:
  std::string path_;
};

inline std::optional<std::string> ReadFileBytes(const std::string& path) {
  std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A registry file as the registry editor writes it: UTF-16LE with a byte
// order mark and CR LF line ends (reg import reads a UTF-8 file without a
// mark as the ANSI code page).
inline std::string Utf16LeRegFile(const std::string& utf8_text) {
  std::string with_crlf;
  for (const char c : utf8_text) {
    if (c == '\n' && (with_crlf.empty() || with_crlf.back() != '\r')) with_crlf += '\r';
    with_crlf += c;
  }
  const std::wstring wide = Wide(with_crlf);
  std::string bytes = "\xFF\xFE";
  for (const wchar_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// Starts a program with the exact command line given; the caller owns the
// process handle.
inline PROCESS_INFORMATION StartProcess(const std::wstring& program, std::wstring command_line,
                                        const wchar_t* environment = nullptr) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // A busy Wine now and then answers a start with an internal error that
  // the next try does not meet; anything else fails at once.
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (!CreateProcessW(program.empty() ? nullptr : program.c_str(), command_line.data(),
                         nullptr, nullptr, FALSE, environment ? CREATE_UNICODE_ENVIRONMENT : 0,
                         const_cast<wchar_t*>(environment), nullptr, &startup, &started)) {
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || GetTickCount64() > deadline) {
      throw std::runtime_error("CreateProcessW failed: " + std::to_string(error));
    }
    Sleep(200);
  }
  CloseHandle(started.hThread);
  started.hThread = nullptr;
  return started;
}

// Runs a program to its end (at most two minutes); its exit code.
inline DWORD RunProcess(const std::wstring& program, const std::wstring& command_line) {
  PROCESS_INFORMATION started = StartProcess(program, command_line);
  if (WaitForSingleObject(started.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(started.hProcess, 99);
    CloseHandle(started.hProcess);
    throw std::runtime_error("process did not end");
  }
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hProcess);
  return code;
}

// Imports a registry file with the system's reg tool.
inline void RegImport(const std::string& reg_file) {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring reg = std::wstring(system) + L"\\reg.exe";
  const DWORD code = RunProcess(reg, L"reg import \"" + Wide(reg_file) + L"\"");
  if (code != 0) throw std::runtime_error("reg import failed: " + std::to_string(code));
}

// Checks `done` until it holds or the generous deadline passes, handling
// this thread's window messages meanwhile.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

}  // namespace kv::win32test

#endif  // KV_TESTS_SUPPORT_WIN32_TEST_SUPPORT_H_
