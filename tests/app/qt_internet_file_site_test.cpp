/*
 * Tests the Qt widget that hosts an InternetFile component. One test resizes the site on a shown
 * form and expects it to stay 38 by 38 whatever size is asked. The other expects the site, while
 * it exists, to be the component's host and to pass property changes and completion on to the host
 * set before it. Once the site is destroyed, that earlier host must be back in place. Widgets need
 * a QApplication, so the suite creates one first.
 */
#include "app/linux/qt_internet_file_site.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "fakes/fake_internet_session.h"
#include "fakes/fake_message_pump.h"
#include "httpfile/internet_file.h"
#include "platform/posix_fs/posix_file_system.h"

namespace kv {
namespace {

// Records each notification as text, so a test can compare the whole sequence and its order at
// once.
class RecordingHost : public InternetFileHost {
 public:
  void PropertyChanged(const std::string& key) override { seen.push_back("changed " + key); }
  void DownloadComplete() override { seen.push_back("complete"); }
  std::vector<std::string> seen;
};

class QtInternetFileSiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "qt_internet_file_site_test";
    static char* argv[] = {name, nullptr};
    // Qt allows only one QApplication per process, so a suite run after another in the same binary
    // reuses the existing one.
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  }

  FakeInternet internet_;
  PosixFileSystem files_;
  FakeMessagePump pump_;
  std::shared_ptr<InternetFile> component_ =
      std::make_shared<InternetFile>(internet_, files_, pump_);
  RecordingHost host_;
  QWidget form_;
};

TEST_F(QtInternetFileSiteTest, TakesAndKeepsItsFixedSquare) {
  auto* site = new QtInternetFileSite(component_, &form_);
  EXPECT_EQ(site->size(), QSize(38, 38));
  // A shown widget hears of each resize at once (a hidden one when shown).
  form_.show();
  for (const QSize wanted : {QSize(100, 20), QSize(1, 1), QSize(38, 200)}) {
    site->resize(wanted);
    EXPECT_EQ(site->size(), QSize(38, 38)) << wanted.width() << "x" << wanted.height();
  }
}

TEST_F(QtInternetFileSiteTest, HandsNotificationsToThePreviousHostAndGivesItBack) {
  component_->SetHost(&host_);
  {
    QtInternetFileSite site(component_, &form_);
    EXPECT_EQ(component_->Host(), &site);
    component_->SetURL("http://example.test/x");
    site.DownloadComplete();
  }
  EXPECT_EQ(component_->Host(), &host_);
  EXPECT_EQ(host_.seen, (std::vector<std::string>{"changed Url", "complete"}));
}

}  // namespace
}  // namespace kv
