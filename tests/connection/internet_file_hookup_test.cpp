/*
 * Tests that placing an InternetFile onto the connection window leaves the component at its
 * default properties and routes its download events into the main module's state. The fixture
 * builds frmMain from fakes, with a fake dialer, and marks the main module online. It then hands
 * PlaceInternetFile an InternetFile wired to a fake internet session and a file system that
 * discards writes. The download test uses the message pump hook to see progress while the download
 * is still running.
 */
#include "connection/internet_file_hookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "connection/frm_main.h"
#include "fakes/fake_app_settings.h"
#include "fakes/fake_application.h"
#include "fakes/fake_connection_view.h"
#include "fakes/fake_dialer.h"
#include "fakes/fake_internet_session.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_process_launcher.h"
#include "httpfile/internet_file.h"
#include "platform/file_system.h"

namespace kv {
namespace {

// Accepts every write and forgets it.
class SinkFileSystem : public FileSystem {
  // Sink drops every byte, so the downloaded body is written through the normal path and then
  // lost.
  class Sink : public OutputFile {
    void Write(const char*, std::size_t) override {}
    void Sync() override {}
  };

 public:
  std::string HostPath(const std::string& path) override { return path; }
  // No path is ever found, has a length or has a time, so every local file looks absent before a
  // download.
  bool FindFirst(const std::string&) override { return false; }
  std::optional<std::int64_t> FileLength(const std::string&) override { return std::nullopt; }
  std::optional<DateTime> ModifiedTime(const std::string&) override { return std::nullopt; }
  std::unique_ptr<OutputFile> OpenForWrite(const std::string&, bool) override {
    return std::make_unique<Sink>();
  }
  std::unique_ptr<InputFile> OpenForRead(const std::string&) override { Raise(kErrFileNotFound); }
  bool Delete(const std::string&) override { return false; }
  void Replace(const std::string&, const std::string&) override {}
};

class InternetFileHookupTest : public ::testing::Test {
 protected:
  InternetFileHookupTest() {
    // Set before the window and component are built, so both see the module as online from the
    // start.
    main_.online = true;
    FrmMainComponents components;
    components.dialer = std::make_unique<FakeDialer>();
    window_ =
        std::make_unique<frmMain>(FrmMainServices{main_, app_, boxes_, pump_, launcher_, settings_},
                                  std::make_unique<FakeConnectionView>(), std::move(components));
    // PlaceInternetFile takes ownership of the new component and returns the shared pointer the
    // tests use to drive it.
    file_ = PlaceInternetFile(std::make_unique<InternetFile>(internet_, files_, pump_), *window_);
  }

  // The fakes are declared before window_ and file_, so they are built first and destroyed last;
  // the window is given references to them.
  FakeMainModule main_;
  FakeApplication app_;
  FakeMessageBoxes boxes_;
  FakeMessagePump pump_;
  FakeProcessLauncher launcher_;
  FakeAppSettings settings_;
  FakeInternet internet_;
  SinkFileSystem files_;
  std::unique_ptr<frmMain> window_;
  std::shared_ptr<InternetFile> file_;
};

TEST_F(InternetFileHookupTest, ComponentIsLoadedWithZeroPortsAndOtherwiseDefaults) {
  EXPECT_EQ(file_->Port(), 0);
  EXPECT_EQ(file_->ProxyPort(), 0);
  EXPECT_EQ(file_->ConnectType(), 0);
  EXPECT_EQ(file_->URL(), "");
  EXPECT_EQ(file_->ProxyServer(), "");
}

TEST_F(InternetFileHookupTest, DownloadEventsReachTheWindow) {
  // A 5000-byte body with a matching Content-Length and status 200, so the download completes.
  internet_.remote.body = std::string(5000, 'x');
  internet_.remote.head = {true, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", 200};
  file_->SetURL("http://updates.example/upd/kv32.upd");
  file_->SetLocalFile(std::string("/tmp/unused"));
  bool progress_seen_unfinished = false;
  // Runs on each message pump during the download and records whether any pump came before the
  // main module saw the download finish, which shows events arrive during the transfer and not
  // only at its end.
  pump_.on_pump = [&] { progress_seen_unfinished |= !main_.state.download_finished; };
  file_->StartDownload();
  EXPECT_TRUE(progress_seen_unfinished);
  EXPECT_TRUE(main_.state.download_finished);
}

}  // namespace
}  // namespace kv
