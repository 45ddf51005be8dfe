#include "launcher/update_check.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "dates/time_convert.h"
#include "httpfile/internet_file.h"
#include "common/run_time_error.h"
#include "launcher/component_host.h"
#include "launcher/offer_record.h"
#include "launcher/packages.h"
#include "launcher/update_log.h"
#include "launcher/update_switch.h"
#include "launcher/user_side_copy.h"
#include "platform/file_system.h"

namespace kv {
namespace {

// The errors that converting the server's texts (sizes, dates) can raise.
bool IsServerTextError(int number) {
  return number == kErrInvalidArgument || number == kErrOverflow || number == kErrTypeMismatch;
}

}  // namespace

std::string TimeStamp(const DateTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute);
  return text;
}

UpdateCheck::UpdateCheck(AppSettingReader get_app_setting, ComponentHost& connection_window,
                         TimeConvert& time_convert, FileSystem& files, SharedState& state,
                         RunLog& log, UpdateServiceConnector* update_service)
    : get_app_setting_(std::move(get_app_setting)),
      connection_window_(connection_window),
      time_convert_(time_convert),
      files_(files),
      state_(state),
      log_(log),
      update_service_(update_service) {}

bool UpdateCheck::IsUpdateAvailable(const std::string& local_file, const std::string& address) {
  if (!UpdatingSwitchedOn(get_app_setting_)) {
    log_.Write(OfferLine(address, false, "updating is switched off"));
    return false;
  }
  // The answer of this check alone reaches the installer.
  const PackageInfo* package = PackageAt(address);
  if (package != nullptr) state_.offers.erase(package->local_file);
  // Whatever the server sends must not keep the client from starting: an
  // answer that cannot be read (a size past 32 bits, a date that is no
  // date) is no update. Errors of this machine (the update module missing,
  // no memory) still reach the caller, as do the user's own settings'.
  try {
    return ServerOffersUpdate(local_file, address, package);
  } catch (const RunTimeError& error) {
    if (IsServerTextError(error.Number())) {
      log_.Write(OfferLine(address, false,
                           "server answer unreadable (error " + std::to_string(error.Number()) +
                               ": " + error.Description() + ")"));
      return false;
    }
    throw;
  }
}

bool UpdateCheck::ServerOffersUpdate(const std::string& local_file, const std::string& address,
                                     const PackageInfo* package) {
  bool answer = false;
  const std::int32_t limit = NextProbeLimitMs(address);
  if (limit <= 0) {  // the host had its time: no answer
    log_.Write(OfferLine(address, false, "no time left to ask the host"));
    return false;
  }

  InternetFile& probe = connection_window_.ctlIFile();
  probe.SetURL(address);
  probe.SetConnectType(0);
  probe.SetProbeTimeLimit(limit);
  const auto asked = std::chrono::steady_clock::now();
  probe.RequestInformation();
  log_.Write(ProbeLine(address, probe.StatusCode(), probe.FileSize(), probe.LastModified(),
                       std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - asked)
                           .count()));
  if (probe.StatusCode() > 0) host_answered_ = true;
  // The component counts only its two exact "404" lines as missing; any
  // 404 (nginx's "Not Found", other servers' "File not found", HTTP/1.0 or
  // 1.1) means there is nothing to offer.
  if (!probe.FileExists() || probe.StatusCode() == 404) {
    log_.Write(OfferLine(address, false, "package missing or no answer"));
    return false;
  }
  const std::int32_t remote_size = probe.FileSize();
  if (remote_size <= 0) {
    log_.Write(OfferLine(address, false, "no size"));
    return false;
  }
  const ServerOffer offer{remote_size, probe.LastModified()};
  const DateTime remote_time = time_convert_.ParseInternetDate(offer.last_modified);

  if (package != nullptr) {
    state_.offers[package->local_file] = offer;
    // The very file that was installed or refused last time: fetching it
    // again cannot end differently. An installed one whose local file has
    // gone is fetched again, to put it back.
    const std::optional<OfferRecord> record = ReadOfferRecord(files_, UserSideCopy(update_service_, package->local_file));
    if (record && record->offer == offer &&
        (record->outcome == OfferRecord::Outcome::kRefused || LocalFileExists(local_file))) {
      log_.Write(OfferLine(address, false,
                           record->outcome == OfferRecord::Outcome::kRefused
                               ? "recorded as refused earlier"
                               : "recorded as installed earlier"));
      return false;
    }
  }

  std::int64_t local_size = 0;
  if (LocalFileExists(local_file)) local_size = files_.FileLength(local_file).value_or(0);
  std::string why;
  if (local_size != remote_size) {
    answer = true;
    why = "size differs (local " + std::to_string(local_size) + ", server " +
          std::to_string(remote_size) + ")";
  }

  if (LocalFileExists(local_file)) {
    // A file that cannot be dated counts as older than any package.
    const std::optional<DateTime> local_time = files_.ModifiedTime(local_file);
    const std::string local_stamp = local_time ? TimeStamp(*local_time) : std::string();
    if (local_stamp < TimeStamp(remote_time)) {
      answer = true;
      if (why.empty()) {
        why = "newer by the minute (local " + (local_stamp.empty() ? "undated" : local_stamp) +
              ", server " + TimeStamp(remote_time) + ")";
      }
    }
  }
  log_.Write(OfferLine(address, answer, answer ? why : "same size, not newer"));
  return answer;
}

std::int32_t UpdateCheck::NextProbeLimitMs(const std::string& address) {
  using std::chrono::milliseconds;
  const auto now = std::chrono::steady_clock::now();
  // An update check begins with the client's package.
  const bool client_probe = PackageAt(address) == &kClientPackage;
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
