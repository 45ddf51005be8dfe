// The running-instance shutdown against real windows: sample clients and
// look-alike windows on a display of the test's own.

#include <gtest/gtest.h>

#include "launcher/running_instances.h"
#include "platform/x11/x_fixture.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

class X11ShutdownTest : public XFixture {
 protected:
  void TearDown() override {
    for (const pid_t child : children_) EndChild(child);
    XFixture::TearDown();
  }

  pid_t StartClient(const std::string& title = "") {
    // Each client records into the test's own folder, never a system file.
    const std::string record = folder_ / ("args-" + std::to_string(children_.size()));
    std::vector<std::string> environment{"KV32_ARGS_FILE=" + record};
    if (!title.empty()) environment.push_back("KV32_TITLE=" + title);
    const pid_t child = StartSampleClient(display_.name(), {"-x"}, environment);
    if (child > 0) children_.push_back(child);
    return child;
  }

  static bool KilledOutright(pid_t child) {
    const auto status = WaitForExit(child);
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
  }

  TempFolder folder_;
  std::vector<pid_t> children_;
};

TEST_F(X11ShutdownTest, IsTrueWhenNoClientRuns) {
  const Window other = CreateLike("Editor", "Editor", getpid());
  EXPECT_TRUE(CloseRunningInstances(*windows_, kClientTitlePattern));
  EXPECT_TRUE(Exists(other));
}

TEST_F(X11ShutdownTest, KillsEveryClientInstanceAndLeavesLookAlikesAlone) {
  const pid_t first = StartClient();
  const pid_t second = StartClient("KORVANDEL™ Trips");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // Our own process owns the look-alikes: killing it would end the test.
  const Window browser = CreateLike("KORVANDEL™ Fleet Manager", "BrowserWindow", getpid());
  const Window bare = CreateLike("KORVANDEL™", kClientWindowClass, getpid());
  const Window cased = CreateLike("Korvandel™ Fleet", kClientWindowClass, getpid());

  EXPECT_TRUE(CloseRunningInstances(*windows_, kClientTitlePattern));

  EXPECT_TRUE(KilledOutright(first));
  EXPECT_TRUE(KilledOutright(second));
  EXPECT_TRUE(Exists(browser));
  EXPECT_TRUE(Exists(bare));
  EXPECT_TRUE(Exists(cased));
  EXPECT_EQ(FindWindowLike(*windows_, 0, kClientTitlePattern, kClientWindowClass), 0u);
}

TEST_F(X11ShutdownTest, LeavesAClientWindowInsideAnotherWindowAlone) {
  const Window host = CreateLike("Host", "Host", getpid());
  const Window inner = Create(host);
  SetTitle(inner, "KORVANDEL™ Embedded");
  SetClass(inner, "kv32", kClientWindowClass);
  SetPid(inner, getpid());
  EXPECT_TRUE(CloseRunningInstances(*windows_, kClientTitlePattern));
  EXPECT_EQ(windows_->FirstChild(host), inner);
}

TEST_F(X11ShutdownTest, IsFalseForAClientOfAnotherUserAndKeepsItRunning) {
  const pid_t other = StartProcessOfAnotherUser();
  if (other <= 0) GTEST_SKIP() << "no process of another user available";
  if (geteuid() == 0) children_.push_back(other);
  const pid_t mine = StartClient();
  ASSERT_GT(mine, 0);
  // Created after the sample client, so higher in the stacking order: the
  // sample client's window is found (and stopped) first.
  CreateLike("KORVANDEL™ Fleet Manager", kClientWindowClass, other);

  EXPECT_FALSE(CloseRunningInstances(*windows_, kClientTitlePattern));

  EXPECT_TRUE(KilledOutright(mine));
  // Our own child would linger unreaped once killed, so ask waitpid there.
  if (geteuid() == 0) {
    EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "the other user's process must still run";
  } else {
    EXPECT_EQ(kill(other, 0), 0) << "the other user's process must still run";
  }
}

}  // namespace
}  // namespace kv
