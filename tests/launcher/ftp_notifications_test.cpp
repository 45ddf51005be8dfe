/*
 * Drives FtpNotifications, the handlers for FTP transfer events, against fakes for the progress
 * window, message boxes, message pump and FTP component. A progress report sets the bar and strip
 * text and then pumps messages. A pending cancel_transfer in the shared state becomes a cancel on
 * the component only after that pump. Reports closer than ProgressThrottle::kInterval to the last
 * shown one are held back, and the next idle tick shows a held report. An error opens one OK box,
 * with firewall lines only for code 10060.
 */
#include "launcher/ftp_notifications.h"

#include <gtest/gtest.h>

#include "fakes/fake_component_host.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_progress_window.h"

namespace kv {
namespace {

class FtpNotificationsTest : public ::testing::Test {
 protected:
  // The handlers reach the FTP component through the host, so it is wired before any handler runs.
  void SetUp() override { host.ftp = &ftp; }

  FakeProgressWindow progress;
  FakeMessageBoxes boxes;
  FakeMessagePump pump;
  SharedState state;
  FakeFtpComponent ftp;
  FakeComponentHost host;
  std::chrono::steady_clock::time_point now{};
  // The clock lambda reads the fixture's now, so tests move time by hand. handlers is declared
  // last because it binds references to the members above it, which are built first.
  FtpNotifications handlers{progress, boxes, pump, state, host, [this] { return now; }};
};

TEST_F(FtpNotificationsTest, ProgressSetsBarAndStripThenPumps) {
  // The first argument shows nowhere in the output. 1000 is the total, 250 the bytes received, and
  // 25 the percent put on the bar.
  handlers.OnProgress(7, 1000, 250, 25);
  EXPECT_EQ(progress.log,
            (std::vector<std::string>{"bar: 25", "strip:  Receiving bytes 250 of 1000"}));
  EXPECT_EQ(pump.count, 1);
  EXPECT_TRUE(ftp.log.empty()) << "no cancel without a request";
}

TEST_F(FtpNotificationsTest, CancelRequestCancelsAfterPumping) {
  state.cancel_transfer = true;
  // The hook runs inside the pump and sees no cancel yet, which proves the pump comes before the
  // cancel.
  pump.on_pump = [this] { EXPECT_TRUE(ftp.log.empty()) << "cancel must follow the pump"; };
  handlers.OnProgress(0, 10, 5, 50);
  EXPECT_EQ(ftp.log, (std::vector<std::string>{"cancel"}));
}

// 10% at t=0 is shown. 20% and 30% at 10 and 20 ms are left out. 60% at 20 ms plus kInterval is
// shown, and 100% only 1 ms later is still shown.
TEST_F(FtpNotificationsTest, ReportsCloserThanTheEyeFollowsAreLeftOutButTheLastIsShown) {
  handlers.OnProgress(0, 1000, 100, 10);
  now += std::chrono::milliseconds(10);
  handlers.OnProgress(0, 1000, 200, 20);
  now += std::chrono::milliseconds(10);
  handlers.OnProgress(0, 1000, 300, 30);
  now += ProgressThrottle::kInterval;
  handlers.OnProgress(0, 1000, 600, 60);
  now += std::chrono::milliseconds(1);
  handlers.OnProgress(0, 1000, 1000, 100);
  EXPECT_EQ(progress.log,
            (std::vector<std::string>{"bar: 10", "strip:  Receiving bytes 100 of 1000", "bar: 60",
                                      "strip:  Receiving bytes 600 of 1000", "bar: 100",
                                      "strip:  Receiving bytes 1000 of 1000"}));
  EXPECT_EQ(pump.count, 3) << "a report left out has nothing to repaint";
}

TEST_F(FtpNotificationsTest, ReportLeftOutStillCarriesOutACancelRequest) {
  handlers.OnProgress(0, 1000, 100, 10);
  state.cancel_transfer = true;
  // This report comes at the same instant and is throttled, yet the cancel request is still
  // carried out.
  handlers.OnProgress(0, 1000, 200, 20);
  EXPECT_EQ(progress.log.size(), 2u) << "the second report is left out";
  EXPECT_EQ(ftp.log, (std::vector<std::string>{"cancel"}));
}

// A server that sends nothing raises no progress: the idle tick keeps the
// window alive and carries out the user's cancel, pressed during its pump.
TEST_F(FtpNotificationsTest, IdleTickPumpsAndCarriesOutACancelPressedMeanwhile) {
  handlers.OnIdle();
  EXPECT_EQ(pump.count, 1);
  EXPECT_TRUE(ftp.log.empty()) << "no cancel without a request";
  EXPECT_TRUE(progress.log.empty());
  pump.on_pump = [this] { state.cancel_transfer = true; };
  handlers.OnIdle();
  EXPECT_EQ(ftp.log, (std::vector<std::string>{"cancel"}));
}

// The 14% report comes 10 ms after the first and is held back. The first idle tick shows it, and
// the second finds nothing pending.
TEST_F(FtpNotificationsTest, ReportHeldBackWhenTheDataStoppedIsShownByTheNextIdleTick) {
  handlers.OnProgress(0, 1000, 100, 10);
  now += std::chrono::milliseconds(10);
  handlers.OnProgress(0, 1000, 140, 14);
  handlers.OnIdle();
  handlers.OnIdle();
  EXPECT_EQ(progress.log,
            (std::vector<std::string>{"bar: 10", "strip:  Receiving bytes 100 of 1000", "bar: 14",
                                      "strip:  Receiving bytes 140 of 1000"}))
      << "shown once, on the first tick";
}

TEST_F(FtpNotificationsTest, CancelledShowsTheTextAndPumps) {
  handlers.OnCancelled();
  EXPECT_EQ(progress.strip, "Update cancelled.");
  EXPECT_EQ(pump.count, 1);
}

// The firewall text is joined with bare carriage returns. Other codes, even negative ones with an
// empty description, get only the "Error:" line.
TEST_F(FtpNotificationsTest, ErrorBoxAddsTheFirewallLinesOnlyForATimeout) {
  const struct {
    std::int32_t code;
    const char* description;
    std::string prompt;
  } cases[] = {
      {10060, "Connection timed out",
       "Error: 10060 - Connection timed out\r\rThis feature does require an active Internet "
       "connection that supports FTP (Port 21) transfers.\rFirewall settings must allow this "
       "traffic."},
      {10061, "Connection refused", "Error: 10061 - Connection refused"},
      {-3, "", "Error: -3 - "},
  };
  for (const auto& c : cases) {
    boxes.shown.clear();
    handlers.OnError(c.code, c.description);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].prompt, c.prompt);
    EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::kOk);
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::kNone);
    EXPECT_EQ(boxes.shown[0].title, "");
  }
}

}  // namespace
}  // namespace kv
