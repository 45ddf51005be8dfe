/*
 * Checks how an errno value together with the kind of access becomes a run-time error number, and
 * that RaiseForErrno throws a RunTimeError carrying that number and its text.
 */
#include "platform/posix_fs/errno_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/run_time_error.h"

namespace kv {
namespace {

TEST(ErrorNumberForErrno, MapsOsErrorsToRunTimeErrorNumbers) {
  struct Case {
    int error;
    FileAccess access;
    int expected;
  };
  // ENOENT gives a different number for reading than for writing, while ENOTDIR gives the same
  // number for both.
  for (const Case& c : {Case{ENOENT, FileAccess::kRead, 53}, Case{ENOENT, FileAccess::kWrite, 76},
                        Case{ENOTDIR, FileAccess::kRead, 76}, Case{ENOTDIR, FileAccess::kWrite, 76},
                        Case{EACCES, FileAccess::kWrite, 70}, Case{EPERM, FileAccess::kRead, 70},
                        Case{ENOSPC, FileAccess::kWrite, 61}, Case{EDQUOT, FileAccess::kWrite, 61},
                        Case{EISDIR, FileAccess::kWrite, 75}, Case{EIO, FileAccess::kRead, 75}}) {
    EXPECT_EQ(ErrorNumberForErrno(c.error, c.access), c.expected) << c.error;
  }
}

TEST(RaiseForErrno, RaisesTheNumberWithItsDescription) {
  try {
    RaiseForErrno(ENOSPC, FileAccess::kWrite);
    // Reached only if nothing was thrown.
    FAIL();
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), kErrDiskFull);
    EXPECT_EQ(e.Description(), "Disk full");
  }
}

}  // namespace
}  // namespace kv
