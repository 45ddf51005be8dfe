#ifndef KV_PLATFORM_WIN32_PROCESS_COMMAND_LINE_TEXT_H_
#define KV_PLATFORM_WIN32_PROCESS_COMMAND_LINE_TEXT_H_

#include <string>
#include <string_view>

namespace kv {

// The argument text of a Windows command line: what follows the program
// name and the blanks after it, unchanged (quotes and inner runs of blanks
// included). The program name ends at its closing quote when it starts
// with one, else at the first blank or tab.
std::wstring ArgumentText(std::wstring_view command_line);

// ArgumentText of this process's own command line (GetCommandLineW), as
// UTF-8.
std::string OwnArgumentText();

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_PROCESS_COMMAND_LINE_TEXT_H_
