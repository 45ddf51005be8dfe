// A stand-in for the fleet-management client on Windows: one window of the
// client's class with the client's title, which records the command line
// it was started with and runs until its window is closed, it is
// terminated, or KV32_EXIT_AFTER_MS milliseconds have passed.
//
// KV32_ARGS_FILE names the record (else kv32-args.txt beside the program);
// it holds the command line as UTF-8, byte for byte, and appears complete
// once the window exists. KV32_TITLE and KV32_CLASS replace the title and
// the window class (for look-alike windows).
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kDefaultTitle[] = L"KORVANDEL\u2122 Fleet Manager";
constexpr wchar_t kDefaultClass[] = L"ThunderRT6FormDC";
constexpr UINT_PTR kExitTimer = 1;

std::wstring Environment(const wchar_t* name, const std::wstring& fallback) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return fallback;
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(got);
  return value;
}

std::wstring RecordPath() {
  std::wstring path = Environment(L"KV32_ARGS_FILE", L"");
  if (!path.empty()) return path;
  wchar_t program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  path.assign(program, length);
  const std::size_t slash = path.find_last_of(L"\\/");
  return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"kv32-args.txt";
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}

// Written beside and moved into place, so a reader never sees half of it.
bool WriteRecord(const std::wstring& path, const std::string& bytes) {
  const std::wstring partial = path + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                            nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      const wchar_t* heading = L"KORVANDEL\u2122 client (sample)";
      TextOutW(dc, 12, 12, heading, lstrlenW(heading));
      const wchar_t* line = GetCommandLineW();
      TextOutW(dc, 12, 36, line, lstrlenW(line));
      EndPaint(window, &paint);
      return 0;
    }
    case WM_TIMER:
      if (wparam == kExitTimer) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  const std::wstring class_name = Environment(L"KV32_CLASS", kDefaultClass);
  const std::wstring title = Environment(L"KV32_TITLE", kDefaultTitle);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = class_name.c_str();
  RegisterClassExW(&window_class);
  HWND window = CreateWindowExW(0, class_name.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 80, 80,
                                520, 120, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);

  if (!WriteRecord(RecordPath(), Utf8(GetCommandLineW()))) return 2;

  const std::wstring exit_after = Environment(L"KV32_EXIT_AFTER_MS", L"");
  if (!exit_after.empty()) SetTimer(window, kExitTimer, static_cast<UINT>(_wtoi(exit_after.c_str())), nullptr);

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
