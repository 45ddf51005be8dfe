/*
 * Checks two helpers against a fake window system. FindWindowLike walks the direct children of a
 * start window, 0 meaning the top, and returns the lowest match in stacking order. A match needs a
 * title that fits a wildcard pattern over at most 254 characters and the right class; when nothing
 * matches it returns 0. CloseRunningInstances finds client windows, opens and terminates each
 * owning process once, and looks again within its limits until their windows are gone. It is true
 * only when every instance stopped, and false on any failure, including a pattern that cannot be
 * used.
 */
#include "launcher/running_instances.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_time_error.h"
#include "fakes/fake_window_system.h"

namespace kv {
namespace {

const std::string kClientTitle = "KORVANDEL™ Fleet Manager";
// Both limits are kept at or near zero, so tests that wait for a window to go, or give up on it,
// finish quickly.
constexpr ShutdownLimits kQuickLimits{std::chrono::milliseconds(0), std::chrono::milliseconds(50)};

class FindWindowLikeTest : public ::testing::Test {
 protected:
  WindowHandle Find(WindowHandle start = 0) {
    // Uses the launcher's own title pattern and window class, so these tests follow any change to
    // either.
    return FindWindowLike(ws_, start, kClientTitlePattern, kClientWindowClass);
  }
  FakeWindowSystem ws_;
};

TEST_F(FindWindowLikeTest, ReturnsTheMatchingWindowLowestInTheStackingOrder) {
  // The third argument is the owning process id; the window added third is expected, so a later
  // matching window sits lower than an earlier one.
  ws_.AddWindow("Other", kClientWindowClass, 10);
  ws_.AddWindow(kClientTitle, kClientWindowClass, 11);
  const WindowHandle lower = ws_.AddWindow("KORVANDEL™ second", kClientWindowClass, 12);
  ws_.AddWindow("Below", "Other", 13);
  EXPECT_EQ(Find(), lower);
}

TEST_F(FindWindowLikeTest, NeedsBothTitleAndClassToMatch) {
  ws_.AddWindow(kClientTitle, "BrowserWindow", 10);
  ws_.AddWindow("KORVANDEL™", kClientWindowClass, 11);
  // A lowercase title does not match, so letters are compared case for case; the next line shows
  // that a right title with another class fails too.
  ws_.AddWindow("korvandel™ Fleet", kClientWindowClass, 12);
  ws_.AddWindow(kClientTitle, "ThunderRT6FormDCX", 13);
  EXPECT_EQ(Find(), 0u);
}

TEST_F(FindWindowLikeTest, NeverReturnsAWindowBelowTheDirectChildren) {
  const WindowHandle frame = ws_.AddWindow("Some program", "Frame", 10);
  // The fifth argument makes `frame` the parent, so `inner` is two levels below the top and out of
  // reach of a search from 0.
  const WindowHandle inner = ws_.AddWindow(kClientTitle, kClientWindowClass, 10, frame);
  EXPECT_EQ(Find(), 0u);
  // From the frame the same window is a direct child.
  EXPECT_EQ(Find(frame), inner);
}

TEST_F(FindWindowLikeTest, ComparesOnlyTheFirst254CharactersOfTheTitle) {
  // 244 characters after "KORVANDEL™ " makes 255; the last is cut off.
  const std::string middle(243, 'x');
  const WindowHandle long_title =
      ws_.AddWindow("KORVANDEL™ " + middle + "E", kClientWindowClass, 10);
  // The trailing E is character 255, past the 254 compared, so a pattern ending in E finds nothing
  // while one ending in x, the 254th character, matches.
  EXPECT_EQ(FindWindowLike(ws_, 0, "KORVANDEL™ *E", kClientWindowClass), 0u);
  EXPECT_EQ(FindWindowLike(ws_, 0, "KORVANDEL™ *x", kClientWindowClass), long_title);
  // The cut counts characters, so multi-byte ones are kept whole.
  std::string marks;
  // In UTF-8 each mark is three bytes, so the title is 255 characters but 743 bytes; a cut by
  // bytes would land far earlier and split a mark.
  for (int i = 0; i < 243; ++i) marks += "™";
  FakeWindowSystem other;
  const WindowHandle w = other.AddWindow("KORVANDEL™ " + marks + "E", kClientWindowClass, 10);
  EXPECT_EQ(FindWindowLike(other, 0, "KORVANDEL™ *E", kClientWindowClass), 0u);
  EXPECT_EQ(FindWindowLike(other, 0, "KORVANDEL™ *™", kClientWindowClass), w);
}

TEST_F(FindWindowLikeTest, ReturnsZeroWhenThereAreNoWindows) { EXPECT_EQ(Find(), 0u); }

class CloseRunningInstancesTest : public ::testing::Test {
 protected:
  bool Close() { return CloseRunningInstances(ws_, kClientTitlePattern, kQuickLimits); }
  FakeWindowSystem ws_;
};

TEST_F(CloseRunningInstancesTest, IsTrueAtOnceWhenNoClientRuns) {
  ws_.AddWindow("KORVANDEL™", kClientWindowClass, 10);
  ws_.AddWindow(kClientTitle, "BrowserWindow", 11);
  EXPECT_TRUE(Close());
  // No window had both title and class, so no process was ever opened.
  EXPECT_EQ(ws_.open_calls(), 0);
  EXPECT_TRUE(ws_.process(10).alive);
  EXPECT_TRUE(ws_.process(11).alive);
}

TEST_F(CloseRunningInstancesTest, TerminatesEveryInstanceAndOnlyThose) {
  ws_.AddWindow(kClientTitle, kClientWindowClass, 10);
  ws_.AddWindow("Other", "Other", 11);
  ws_.AddWindow("KORVANDEL™ Trips", kClientWindowClass, 12);
  // Process 12 owns two matching windows but is terminated only once, and process 13's client
  // window is a child of a frame, so it is never found.
  ws_.AddWindow("KORVANDEL™ Map", kClientWindowClass, 12);  // a second window, same process
  const WindowHandle frame = ws_.AddWindow("Host", "Frame", 13);
  ws_.AddWindow(kClientTitle, kClientWindowClass, 13, frame);
  EXPECT_TRUE(Close());
  EXPECT_FALSE(ws_.process(10).alive);
  EXPECT_FALSE(ws_.process(12).alive);
  EXPECT_EQ(ws_.process(12).terminate_calls, 1);
  EXPECT_TRUE(ws_.process(11).alive);
  EXPECT_TRUE(ws_.process(13).alive);
}

TEST_F(CloseRunningInstancesTest, IsFalseWhenAnInstanceCannotBeStoppedKeepingEarlierOnesStopped) {
  struct Case {
    const char* name;
    bool openable;
    bool terminate_fails;
  };
  for (const Case& c : {Case{"not openable", false, false}, Case{"terminate fails", true, true}}) {
    SCOPED_TRACE(c.name);
    FakeWindowSystem ws;
    ws.AddWindow(kClientTitle, kClientWindowClass, 20);
    ws.AddWindow(kClientTitle, kClientWindowClass, 21);  // lowest: found first
    ws.process(20).openable = c.openable;
    ws.process(20).terminate_fails = c.terminate_fails;
    // Process 21 is stopped first; process 20 then cannot be stopped, so the call is false while
    // 21 stays stopped.
    EXPECT_FALSE(CloseRunningInstances(ws, kClientTitlePattern, kQuickLimits));
    EXPECT_FALSE(ws.process(21).alive);
    EXPECT_TRUE(ws.process(20).alive);
  }
}

TEST_F(CloseRunningInstancesTest, IsFalseForAWindowWithoutAKnownProcess) {
  // A window owned by process id 0, which cannot be opened, is enough to make the call false.
  ws_.AddWindow(kClientTitle, kClientWindowClass, 0);
  ws_.process(0).openable = false;
  EXPECT_FALSE(Close());
}

TEST_F(CloseRunningInstancesTest, LooksAgainWithoutASecondKillWhileATerminatedWindowLingers) {
  ws_.AddWindow(kClientTitle, kClientWindowClass, 10);
  // The terminated window stays for three more lookups; the call keeps looking within its limits
  // and neither opens nor terminates the process a second time.
  ws_.process(10).linger_rounds = 3;
  EXPECT_TRUE(Close());
  EXPECT_EQ(ws_.process(10).terminate_calls, 1);
  EXPECT_EQ(ws_.open_calls(), 1);
}

TEST_F(CloseRunningInstancesTest, GivesUpWithFalseWhenATerminatedInstancesWindowNeverGoes) {
  ws_.AddWindow(kClientTitle, kClientWindowClass, 10);
  // The window never goes, so the wait limit runs out and the call gives up with false after its
  // one terminate.
  ws_.process(10).window_stays = true;
  EXPECT_FALSE(Close());
  EXPECT_EQ(ws_.process(10).terminate_calls, 1);
}

TEST_F(CloseRunningInstancesTest, ReportsAnyOtherFailureAsFalse) {
  ws_.AddWindow(kClientTitle, kClientWindowClass, 10);
  // One failed enumeration is reported as false instead of raising, and the process it never
  // reached keeps running.
  ws_.FailNextEnumeration(kErrPermissionDenied);
  EXPECT_FALSE(Close());
  // An unclosed bracket makes an unusable pattern; this ends as false as well.
  EXPECT_FALSE(CloseRunningInstances(ws_, "[unclosed", kQuickLimits));
  EXPECT_TRUE(ws_.process(10).alive);
}

}  // namespace
}  // namespace kv
