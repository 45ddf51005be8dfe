/*
 * Logs each call to calls in order and answers from the public fields. An update check throws
 * check_error if it is set; otherwise it reports stale for that file, and a file not in the map
 * reads as false and is added to it. InstallUpdates runs on_install before throwing install_error,
 * so the hook's effects happen even when the install then fails. UpdateHostName is not logged.
 */
#ifndef KV_TESTS_FAKES_FAKE_LAUNCHER_OPERATIONS_H_
#define KV_TESTS_FAKES_FAKE_LAUNCHER_OPERATIONS_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "launcher/launcher_operations.h"

namespace kv {

class FakeLauncherOperations : public LauncherOperations {
 public:
  bool CloseRunningInstances(const std::string& title_pattern) override {
    calls.push_back("close " + title_pattern);
    return instances_closed;
  }
  bool IsOnline() override {
    calls.push_back("online");
    return online;
  }
  bool IsUpdateAvailable(const std::string& local_file, const std::string& address) override {
    calls.push_back("check " + local_file + " " + address);
    if (check_error) throw RunTimeError(*check_error, DefaultErrorDescription(*check_error));
    return stale[local_file];
  }
  void InstallUpdates() override {
    calls.push_back("install");
    if (on_install) on_install();
    if (install_error) throw RunTimeError(*install_error, DefaultErrorDescription(*install_error));
  }

  std::string UpdateHostName() override { return update_host; }

  std::string update_host = "updates.example.test";
  bool instances_closed = true;
  bool online = true;
  std::map<std::string, bool> stale;
  std::optional<int> check_error;
  std::optional<int> install_error;
  // Runs inside InstallUpdates (an installer reporting its own failure).
  std::function<void()> on_install;
  std::vector<std::string> calls;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_LAUNCHER_OPERATIONS_H_
