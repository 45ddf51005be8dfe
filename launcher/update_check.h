#ifndef KV_LAUNCHER_UPDATE_CHECK_H_
#define KV_LAUNCHER_UPDATE_CHECK_H_

#include <string>

#include "common/date_time.h"
#include "launcher/kvau_main.h"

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
  UpdateCheck(AppSettingReader get_app_setting, ComponentHost& connection_window,
              TimeConvert& time_convert, FileSystem& files);

  // False at once unless the "AutoUpdate" setting is 1. Raises 13 or 6 for
  // a setting that is not a 16-bit number, and passes on the probe's and
  // the date conversion's errors.
  bool IsUpdateAvailable(const std::string& local_file, const std::string& address);

  // True when a file search finds an entry for the path (a folder or a
  // wildcard match counts).
  bool LocalFileExists(const std::string& path);

 private:
  AppSettingReader get_app_setting_;
  ComponentHost& connection_window_;
  TimeConvert& time_convert_;
  FileSystem& files_;
};

}  // namespace kv

#endif  // KV_LAUNCHER_UPDATE_CHECK_H_
