#ifndef KV_TESTS_FAKES_FAKE_MAIN_MODULE_H_
#define KV_TESTS_FAKES_FAKE_MAIN_MODULE_H_

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "launcher/main_module.h"
#include "launcher/shared_state.h"

namespace kv {

// A main module that answers from the test's settings: clients close,
// updating not switched off, offline, nothing stale and no update host
// unless told. Every call is logged in order; the host name read, update
// checks and installs may raise the error number the test sets.
class FakeMainModule : public MainModule {
 public:
  SharedState& State() override { return state; }
  bool CloseRunningInstances(const std::string& title_pattern) override {
    calls.push_back("close " + title_pattern);
    return instances_closed;
  }
  bool IsUpdatingSwitchedOff() override {
    calls.push_back("updating off?");
    return updating_switched_off;
  }
  bool IsOnline() override {
    calls.push_back("online");
    return online;
  }
  InstallationLock::Result TakeInstallationLock(std::int32_t wait_ms) override {
    calls.push_back("lock " + std::to_string(wait_ms));
    if (lock_results.empty()) return InstallationLock::Result::kTaken;
    const InstallationLock::Result result = lock_results.front();
    lock_results.pop_front();
    return result;
  }
  bool IsUpdateAvailable(const std::string& local_file, const std::string& address) override {
    calls.push_back("check " + local_file + " " + address);
    if (auto it = check_errors.find(local_file); it != check_errors.end()) Raise(it->second);
    if (check_error) Raise(*check_error);
    return stale[local_file];
  }
  void InstallUpdates() override {
    calls.push_back("install");
    if (on_install) on_install();
    if (install_error) Raise(*install_error);
  }
  std::string UpdateHostName() override {
    if (host_error) Raise(*host_error);
    return update_host;
  }
  void CloseProgressWindow() override { calls.push_back("close progress"); }

  SharedState state;
  bool instances_closed = true;
  // False: updating on, or a switch setting the update check will report.
  bool updating_switched_off = false;
  bool online = false;
  std::string update_host;
  // Answers of the lock, in call order; taken when the queue is empty.
  std::deque<InstallationLock::Result> lock_results;
  std::map<std::string, bool> stale;        // local file -> needs update
  std::map<std::string, int> check_errors;  // local file -> error raised
  std::optional<int> check_error;           // raised by a check of any file
  std::optional<int> host_error;            // a broken Update section
  std::optional<int> install_error;
  // Runs inside InstallUpdates (an installer reporting its own failure).
  std::function<void()> on_install;
  std::vector<std::string> calls;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_MAIN_MODULE_H_
