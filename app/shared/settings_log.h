#ifndef KV_APP_SHARED_SETTINGS_LOG_H_
#define KV_APP_SHARED_SETTINGS_LOG_H_

#include "platform/run_log.h"
#include "settings/common_registry.h"

namespace kv {

// Writes each setting the programs read to the run log with where its value
// came from (the user's settings, the machine's, or none: the default).
// The publisher's key is logged as set or not, never its text; the FTP
// password is not a setting and never passes here.
void LogSettingsInForce(CommonRegistry& settings, RunLog& log);

}  // namespace kv

#endif  // KV_APP_SHARED_SETTINGS_LOG_H_
