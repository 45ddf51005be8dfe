// The main module's hold on the installation lock, over fake services.
#include "launcher/main_module_impl.h"

#include <gtest/gtest.h>

#include "dates/time_convert.h"
#include "fakes/fake_component_host.h"
#include "fakes/fake_credentials.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_installation_lock.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_message_pump.h"
#include "fakes/fake_progress_window.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_run_log.h"
#include "fakes/fake_time_zone.h"
#include "fakes/fake_window_system.h"
#include "fakes/offline_machine.h"
#include "launcher/update_check.h"
#include "platform/crypto.h"
#include "platform/internet_connection.h"
#include "settings/common_registry.h"

namespace kv {
namespace {

using Lock = InstallationLock::Result;

// The lock is asked for under this folder, the client's own in lower case, as the recorded tries
// show.
const std::string kFolder = "c:\\program files\\korvandel";
const std::string kClient = "C:\\Program Files\\KORVANDEL\\kv32.exe";

class MainModuleImplTest : public ::testing::Test {
 protected:
  MainModuleImplTest() {
    state.client_exe_path = kClient;
    // What a run cut short left: the installer cleans it first, which
    // shows whether it ran.
    files.AddFile(kClient + ".new", "half written");
    files.AddFile(kFolder + "\\kv32.upd.download", "its package");
  }

  SharedState state;
  FakeWindowSystem windows;
  OfflineConnection connection;
  FakeMessagePump pump;
  FakeFileSystem files;
  FakeComponentHost host;
  FakeTimeZone zone;
  TimeConvert time_convert{zone};
  // Every setting read gets its fallback, so the update check runs on defaults.
  AppSettingReader reader = [](const std::string&, const std::string&,
                               const std::string& fallback) { return fallback; };
  UpdateCheck check{reader, host, time_convert, files, state};
  FakeProgressWindow progress;
  FakeMessageBoxes boxes;
  FakeCredentials credentials;
  UnusedCrypto crypto;
  FakeRegistry registry;
  CommonRegistry settings{registry};
  FakeInstallationLock lock;
  FakeRunLog log;
  // Built over the fakes above, so the lock, files, log and message boxes it touches can be
  // checked after each call.
  MainModuleImpl main{{state, windows, connection, pump, check, progress, boxes, host, files,
                       credentials, crypto, settings, lock, log}};
};

TEST_F(MainModuleImplTest, LockIsAskedForOnceAndThenHeldForTheProcess) {
  // Answers come in order: the first call gets busy, the second gets taken, and the third returns
  // taken without asking. Only two tries are recorded, each with the 100 wait.
  lock.answers = {Lock::kBusy, Lock::kTaken};
  EXPECT_EQ(main.TakeInstallationLock(100), Lock::kBusy);
  EXPECT_EQ(main.TakeInstallationLock(100), Lock::kTaken);
  EXPECT_EQ(main.TakeInstallationLock(100), Lock::kTaken);
  EXPECT_EQ(lock.tries, (std::vector<std::string>{kFolder + " 100", kFolder + " 100"}));
}

// A launcher that waits asks every tenth of a second: the log says it
// waited once, not once a try.
TEST_F(MainModuleImplTest, EachAnswerOfTheLockIsLoggedOnce) {
  // Five calls against four answers. Three busy replies log one busy line, the taken reply logs
  // one more, and the fifth call asks nothing.
  lock.answers = {Lock::kBusy, Lock::kBusy, Lock::kBusy, Lock::kTaken};
  for (int i = 0; i < 5; ++i) main.TakeInstallationLock(100);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{
                "installation lock busy: another launcher is updating this installation",
                "installation lock taken"}));
  log.lines.clear();
  // Clearing the held flag makes the next call ask again, so an unavailable answer can be seen.
  state.installation_locked = false;
  lock.answers = {Lock::kUnavailable};
  main.TakeInstallationLock(100);
  EXPECT_EQ(log.lines, std::vector<std::string>{
                           "installation lock unavailable: going on without one"});
}

// The connection window's sign-on installs without a wait: another
// launcher holding the lock is fetching the same files.
TEST_F(MainModuleImplTest, InstallingWhileAnotherProcessHoldsTheLockDoesNothing) {
  // Busy skips the install, while taken and unavailable both let it run. Whether it ran shows in
  // the removed .new file, and no case shows a message box.
  const struct {
    Lock answer;
    bool installs;
  } cases[] = {{Lock::kBusy, false}, {Lock::kTaken, true}, {Lock::kUnavailable, true}};
  for (const auto& c : cases) {
    // Each round starts unlocked, with no tries and the leftover .new file put back, so rounds
    // don't see each other's state.
    state.installation_locked = false;
    lock.tries.clear();
    lock.answers = {c.answer};
    files.AddFile(kClient + ".new", "half written");
    main.InstallUpdates();
    // The install asks once with a wait of 0, not 100.
    EXPECT_EQ(lock.tries, std::vector<std::string>{kFolder + " 0"});
    EXPECT_EQ(!files.Exists(kClient + ".new"), c.installs) << static_cast<int>(c.answer);
    EXPECT_TRUE(boxes.shown.empty());
  }
}

TEST_F(MainModuleImplTest, InstallingUnderTheStartsLockAsksForItNoMore) {
  ASSERT_EQ(main.TakeInstallationLock(100), Lock::kTaken);
  lock.otherwise = Lock::kBusy;  // a second try from this process would fail
  // Had InstallUpdates asked again, the busy answer would have stopped it. A single try and a
  // removed .new file together show it used the lock already taken.
  main.InstallUpdates();
  EXPECT_EQ(lock.tries.size(), 1u);
  EXPECT_FALSE(files.Exists(kClient + ".new"));
}

}  // namespace
}  // namespace kv
