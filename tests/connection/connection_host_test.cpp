/*
 * Tests ConnectionHost, which creates its connection window lazily from a set of factories and
 * shared services. The fixture's factories hand out fakes and keep raw pointers to them, so tests
 * can inspect objects the host now owns; the view factory also counts how many windows were made.
 * The tests check that the first access to any component creates and loads one hidden window and
 * passes the FTP event sink on, that Unload ends the process by throwing ProcessEnded whether or
 * not a window exists, and that a dialer without a dial-up service leaves the window with nothing
 * to dial.
 */
#include "connection/connection_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/fake_app_settings.h"
#include "fakes/fake_application.h"
#include "fakes/fake_connection_view.h"
#include "fakes/fake_dialer.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_process_launcher.h"
#include "fakes/fake_zlib_component.h"
#include "platform/ftp_component.h"
#include "platform/nodialer/no_service_dialer.h"

namespace kv {
namespace {

// Ignores every FTP event; the test only checks that the host hands this exact object to the FTP
// fake it creates.
class NullFtpEvents : public FtpComponentEvents {
 public:
  void OnCancelled() override {}
  void OnError(std::int32_t, const std::string&) override {}
  void OnProgress(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
};

class ConnectionHostTest : public ::testing::Test {
 protected:
  // made_, view_ and the other recording members are declared after host_. That works only because
  // constructing the host calls no factory, as the unload test's made_ of zero shows; otherwise
  // their later initializers would overwrite what a factory recorded.
  ConnectionHostTest()
      : host_(FrmMainServices{main_, app_, boxes_, pump_, launcher_, settings_}, Factories(),
              &ftp_events_) {}

  FrmMainFactories Factories() {
    FrmMainFactories factories;
    // Counts each window built; after several component accesses the lazy-creation test expects
    // exactly one.
    factories.view = [this] {
      ++made_;
      auto view = std::make_unique<FakeConnectionView>();
      view_ = view.get();
      return view;
    };
    factories.dialer = [this] {
      auto dialer = std::make_unique<FakeDialer>();
      dialer_ = dialer.get();
      return dialer;
    };
    factories.ftp = [this] {
      auto ftp = std::make_unique<FakeFtpComponent>();
      ftp_ = ftp.get();
      return ftp;
    };
    factories.zlib = [] { return std::make_unique<FakeZlibComponent>(); };
    // Returns an empty pointer and only records which window the host asked to hook up.
    factories.internet_file = [this](frmMain& window) {
      hooked_to_ = &window;
      return std::shared_ptr<InternetFile>();
    };
    return factories;
  }

  FakeMainModule main_;
  FakeApplication app_;
  FakeMessageBoxes boxes_;
  FakeMessagePump pump_;
  FakeProcessLauncher launcher_;
  FakeAppSettings settings_;
  NullFtpEvents ftp_events_;
  ConnectionHost host_;
  int made_ = 0;
  FakeConnectionView* view_ = nullptr;
  FakeDialer* dialer_ = nullptr;
  FakeFtpComponent* ftp_ = nullptr;
  frmMain* hooked_to_ = nullptr;
};

TEST_F(ConnectionHostTest, FirstComponentAccessCreatesAndLoadsTheWindowOnceHidden) {
  EXPECT_FALSE(host_.IsLoaded());
  FtpComponent& ftp = host_.FtpClient();
  EXPECT_TRUE(host_.IsLoaded());
  EXPECT_EQ(&ftp, ftp_);
  EXPECT_EQ(ftp_->events, &ftp_events_);
  EXPECT_EQ(hooked_to_, &host_.Window());
  // Notifications being enabled shows the window's load sequence ran, not just its construction.
  EXPECT_TRUE(dialer_->notifications_enabled) << "the load sequence ran";
  EXPECT_FALSE(view_->visible);
  host_.Compressor();
  host_.FtpClient();
  EXPECT_EQ(made_, 1);
}

// The first Unload runs with no window, so nothing is built and only the exit code is recorded;
// the second runs after Window() has built one, and that view must be closed.
TEST_F(ConnectionHostTest, UnloadEndsTheProcessWhetherOrNotTheWindowWasLoaded) {
  EXPECT_THROW(host_.Unload(4), ProcessEnded);
  EXPECT_EQ(app_.ended_with, 4);
  EXPECT_EQ(made_, 0);

  host_.Window();
  EXPECT_THROW(host_.Unload(0), ProcessEnded);
  EXPECT_TRUE(view_->closed);
  EXPECT_EQ(app_.ended_with, 0);
}

TEST_F(ConnectionHostTest, WithoutADialUpServiceTheWindowOffersNothingToDial) {
  FrmMainFactories factories = Factories();
  // This factory makes the one dialer the host uses for its window, replacing the fixture's fake
  // dialer.
  factories.dialer = [] { return std::make_unique<NoServiceDialer>(); };
  ConnectionHost host(FrmMainServices{main_, app_, boxes_, pump_, launcher_, settings_},
                      std::move(factories), nullptr);
  frmMain& window = host.Window();
  EXPECT_TRUE(view_->entries.empty());
  EXPECT_EQ(view_->status, "Disconnected");
  EXPECT_FALSE(view_->IsEnabled(FormControl::kAction));
  window.OnActionClicked();  // reached only by a stray click
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // With no entries to list, the name after the failure text is empty.
  EXPECT_EQ(boxes_.shown[0].prompt, "Unable to connect to ");
  EXPECT_TRUE(launcher_.started.empty());
}

}  // namespace
}  // namespace kv
