/*
 * Splits a Windows command line into its program name and the argument text after it, and applies
 * this to the current process's own line, returned as UTF-8.
 */
#include "platform/win32_process/command_line_text.h"

#include <windows.h>

#include "platform/win32_common/wide_text.h"

namespace kv {

std::wstring ArgumentText(std::wstring_view command_line) {
  std::size_t at = 0;
  if (!command_line.empty() && command_line.front() == L'"') {
    const std::size_t closing = command_line.find(L'"', 1);
    // An unclosed quote makes the whole line the program name, leaving no argument text. For
    // "\"C:\a b\x.exe\"  /q", at lands past the quote and the blanks, giving "/q".
    at = closing == std::wstring_view::npos ? command_line.size() : closing + 1;
  } else {
    while (at < command_line.size() && command_line[at] != L' ' && command_line[at] != L'\t') {
      ++at;
    }
  }
  while (at < command_line.size() && (command_line[at] == L' ' || command_line[at] == L'\t')) {
    ++at;
  }
  return std::wstring(command_line.substr(at));
}

std::string OwnArgumentText() { return Narrow(ArgumentText(GetCommandLineW())); }

}  // namespace kv
