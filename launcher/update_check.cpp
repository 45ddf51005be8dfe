#include "launcher/update_check.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "dates/time_convert.h"
#include "httpfile/internet_file.h"
#include "launcher/component_host.h"
#include "launcher/packages.h"
#include "launcher/update_switch.h"
#include "platform/file_system.h"

namespace kv {

std::string TimeStamp(const DateTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute);
  return text;
}

UpdateCheck::UpdateCheck(AppSettingReader get_app_setting, ComponentHost& connection_window,
                         TimeConvert& time_convert, FileSystem& files)
    : get_app_setting_(std::move(get_app_setting)),
      connection_window_(connection_window),
      time_convert_(time_convert),
      files_(files) {}

bool UpdateCheck::IsUpdateAvailable(const std::string& local_file, const std::string& address) {
  bool answer = false;
  if (!UpdatingSwitchedOn(get_app_setting_)) return false;

  const std::int32_t limit = NextProbeLimitMs(address);
  if (limit <= 0) return false;  // the host had its time: no answer

  InternetFile& probe = connection_window_.ctlIFile();
  probe.SetURL(address);
  probe.SetConnectType(0);
  probe.SetProbeTimeLimit(limit);
  probe.RequestInformation();
  if (probe.StatusCode() > 0) host_answered_ = true;
  // The component counts only its two exact "404" lines as missing; any
  // 404 (nginx's "Not Found", other servers' "File not found", HTTP/1.0 or
  // 1.1) means there is nothing to offer.
  if (!probe.FileExists() || probe.StatusCode() == 404) return false;
  const std::int32_t remote_size = probe.FileSize();
  if (remote_size <= 0) return false;
  const DateTime remote_time = time_convert_.ParseInternetDate(probe.LastModified());

  std::int64_t local_size = 0;
  if (LocalFileExists(local_file)) local_size = files_.FileLength(local_file).value_or(0);
  if (local_size != remote_size) answer = true;

  if (LocalFileExists(local_file)) {
    // A file that cannot be dated counts as older than any package.
    const std::optional<DateTime> local_time = files_.ModifiedTime(local_file);
    const std::string local_stamp = local_time ? TimeStamp(*local_time) : std::string();
    if (local_stamp < TimeStamp(remote_time)) answer = true;
  }
  return answer;
}

std::int32_t UpdateCheck::NextProbeLimitMs(const std::string& address) {
  using std::chrono::milliseconds;
  const auto now = std::chrono::steady_clock::now();
  // An update check begins with the client's package.
  const std::string_view client_path = kClientPackage.web_path;
  const bool client_probe = address.size() >= client_path.size() &&
                            address.compare(address.size() - client_path.size(),
                                            client_path.size(), client_path) == 0;
  if (client_probe || !check_running_) {
    check_started_ = now;
    check_running_ = true;
    host_answered_ = false;
  }
  const auto spent = std::chrono::duration_cast<milliseconds>(now - check_started_).count();
  auto limit = static_cast<std::int32_t>(std::max<long long>(0, kCheckBudgetMs - spent));
  if (host_answered_) limit = std::max(limit, kAnsweringHostProbeMs);
  return limit;
}

bool UpdateCheck::LocalFileExists(const std::string& path) { return files_.FindFirst(path); }

}  // namespace kv
