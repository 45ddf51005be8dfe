#ifndef KV_TESTS_FAKES_FAKE_MAIN_MODULE_H_
#define KV_TESTS_FAKES_FAKE_MAIN_MODULE_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "launcher/main_module.h"
#include "launcher/shared_state.h"

namespace kv {

// A main module that answers from the test's settings: offline, nothing
// stale and no update host unless told. Update checks and installs are
// logged in order and may raise the error number the test sets.
class FakeMainModule : public MainModule {
 public:
  SharedState& State() override { return state; }
  bool IsOnline() override { return online; }
  bool IsUpdateAvailable(const std::string& local_file, const std::string& address) override {
    calls.push_back("check " + local_file + " " + address);
    if (auto it = check_errors.find(local_file); it != check_errors.end()) {
      throw RunTimeError(it->second, DefaultErrorDescription(it->second));
    }
    return stale[local_file];
  }
  void InstallUpdates() override {
    calls.push_back("install");
    if (install_error) throw RunTimeError(*install_error, DefaultErrorDescription(*install_error));
  }
  std::string UpdateHostName() override { return update_host; }
  void CloseProgressWindow() override { calls.push_back("close progress"); }

  SharedState state;
  bool online = false;
  std::string update_host;
  std::map<std::string, bool> stale;        // local file -> needs update
  std::map<std::string, int> check_errors;  // local file -> error raised
  std::optional<int> install_error;
  std::vector<std::string> calls;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_MAIN_MODULE_H_
