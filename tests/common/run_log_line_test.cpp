/*
 * Checks that RunLogLine turns a date, millisecond count, process number and event text into one
 * newline-ended line, with every line-break form in the event shown as " / " and each tab or
 * escape character turned into a space.
 */
#include "common/run_log_line.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(RunLogLine, StampsTheLocalTimeAndProcessAndKeepsEachEventOnOneLine) {
  const DateTime at{2026, 1, 2, 3, 4, 5};
  const struct {
    const char* event;
    const char* line;
  } cases[] = {
      {"starts", "2026-01-02 03:04:05.007 [42] starts\n"},
      {"", "2026-01-02 03:04:05.007 [42] \n"},
      // A box's prompt: its line breaks in every form.
      {"a\rb\nc\r\nd", "2026-01-02 03:04:05.007 [42] a / b / c / d\n"},
      {"tab\there\x1b[31m", "2026-01-02 03:04:05.007 [42] tab here [31m\n"},
      // UTF-8 passes as it is.
      {"KORVANDEL\xe2\x84\xa2 Gr\xc3\xbc\xc3\x9f" "e",
       "2026-01-02 03:04:05.007 [42] KORVANDEL\xe2\x84\xa2 Gr\xc3\xbc\xc3\x9f" "e\n"},
  };
  // Each case uses millisecond 7 and process 42, so every expected line shares one prefix; an
  // empty event still keeps the space after the bracketed number.
  for (const auto& c : cases) EXPECT_EQ(RunLogLine(at, 7, 42, c.event), c.line) << c.event;
  // The upper limits: millisecond 999 fills the three-digit field, and the largest unsigned 32-bit
  // process number prints in full with no sign.
  EXPECT_EQ(RunLogLine({2026, 12, 31, 23, 59, 59}, 999, 4294967295u, "x"),
            "2026-12-31 23:59:59.999 [4294967295] x\n");
}

}  // namespace
}  // namespace kv
