#ifndef KV_LAUNCHER_UPDATE_CHECK_H_
#define KV_LAUNCHER_UPDATE_CHECK_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "common/date_time.h"
#include "launcher/kvau_main.h"
#include "launcher/packages.h"
#include "launcher/shared_state.h"
#include "platform/run_log.h"
#include "platform/update_pipe.h"

namespace kv {

class ComponentHost;
class FileSystem;
class TimeConvert;

// "yyyy-mm-dd hh:mm": fixed-width fields from the largest unit down, so
// comparing two stamps as texts orders them in time.
std::string TimeStamp(const DateTime& time);

// Decides, with one HEAD request, whether the server holds a package that
// differs in size from the local file or is newer by the minute.
class UpdateCheck {
 public:
  // The time the probes of one update check (the client's package, then
  // the shell's) may take together while the host has not answered: a
  // dead, refusing, unreachable or silent update host holds the client's
  // start back by no more than this. A probe that runs out of it counts as
  // no answer (nothing to offer).
  static constexpr std::int32_t kCheckBudgetMs = 1500;
  // Once the host has answered a probe of the check, the next one gets at
  // least this long, so a healthy server on a slow link (an answer within
  // a second) is heard for both packages.
  static constexpr std::int32_t kAnsweringHostProbeMs = 1200;

  // The server's answer for each package goes to `state.offers`; each
  // probe and decision goes to `log`. With the machine's update service,
  // the offer records are the user's own (see UserSideCopy).
  UpdateCheck(AppSettingReader get_app_setting, ComponentHost& connection_window,
              TimeConvert& time_convert, FileSystem& files, SharedState& state,
              RunLog& log = NoLog(), UpdateServiceConnector* update_service = nullptr);

  // False at once unless updating is switched on (UpdatingSwitchedOn: a
  // switch setting that is not a 16-bit number raises 13 or 6). An error
  // of the probe or of reading the server's answer is no update. False
  // too while the server offers the very file whose installation or
  // refusal was recorded for the package (see OfferRecord); otherwise true
  // when the sizes differ or the local file is older by the minute.
  bool IsUpdateAvailable(const std::string& local_file, const std::string& address);

  // True when a file search finds an entry for the path (a folder or a
  // wildcard match counts).
  bool LocalFileExists(const std::string& path);

 private:
  // The check past the switch; raises what the probe and the date
  // conversion raise.
  bool ServerOffersUpdate(const std::string& local_file, const std::string& address,
                          const PackageInfo* package);
  // The time limit for the next probe; 0 when the check's budget is spent.
  std::int32_t NextProbeLimitMs(const std::string& address);

  AppSettingReader get_app_setting_;
  ComponentHost& connection_window_;
  TimeConvert& time_convert_;
  FileSystem& files_;
  SharedState& state_;
  RunLog& log_;
  UpdateServiceConnector* update_service_;
  std::chrono::steady_clock::time_point check_started_{};
  bool check_running_ = false;
  bool host_answered_ = false;
};

}  // namespace kv

#endif  // KV_LAUNCHER_UPDATE_CHECK_H_
