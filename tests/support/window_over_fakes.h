#ifndef KV_TESTS_SUPPORT_WINDOW_OVER_FAKES_H_
#define KV_TESTS_SUPPORT_WINDOW_OVER_FAKES_H_

// What a test of one real part of the connection window (a form, a
// dialer) puts around that part: the window's logic over fake services and
// fake transfer components.
#include <functional>
#include <memory>
#include <utility>

#include "connection/frm_main.h"
#include "fakes/fake_application.h"
#include "fakes/fake_dialer.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_main_module.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_process_launcher.h"
#include "fakes/fake_zlib_component.h"

namespace kv {

// Mixed into a test fixture: the fakes stay for the test to look at.
class WindowOverFakes {
 protected:
  // The window over `view` and `dialer`, loaded (hidden, as the program
  // loads it).
  std::unique_ptr<frmMain> LoadWindowOver(std::unique_ptr<ConnectionView> view,
                                          std::unique_ptr<Dialer> dialer, AppSettings& settings) {
    FrmMainComponents components;
    components.dialer = std::move(dialer);
    components.ftp = std::make_unique<FakeFtpComponent>();
    components.zlib = std::make_unique<FakeZlibComponent>();
    auto window = std::make_unique<frmMain>(
        FrmMainServices{main_, application_, boxes_, pump_, launcher_, settings}, std::move(view),
        std::move(components));
    window->Load();
    return window;
  }

  // A fake dialer with two entries, Office (with a domain) and Home;
  // `configure` may change it before the window loads.
  static std::unique_ptr<FakeDialer> TwoEntryDialer(
      const std::function<void(FakeDialer&)>& configure) {
    auto dialer = std::make_unique<FakeDialer>();
    dialer->entries = {{"Office", "555-0100", "alice", "secret", "CORP"},
                       {"Home", "555-0200", "bob", "pw", ""}};
    if (configure) configure(*dialer);
    return dialer;
  }

  FakeMainModule main_;
  FakeApplication application_;
  FakeMessageBoxes boxes_;
  FakeMessagePump pump_;
  FakeProcessLauncher launcher_;
};

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_WINDOW_OVER_FAKES_H_
