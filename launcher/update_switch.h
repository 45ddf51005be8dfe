#ifndef KV_LAUNCHER_UPDATE_SWITCH_H_
#define KV_LAUNCHER_UPDATE_SWITCH_H_

#include "launcher/kvau_main.h"

namespace kv {

// The "General"/"AutoUpdate" setting switches updating on with the number
// 1; missing or empty, it is 0.

// True when the setting is 1. Raises 13 or 6 for a setting that is not a
// 16-bit number.
bool UpdatingSwitchedOn(const AppSettingReader& get_app_setting);

// True only when the setting is plainly a number other than 1 (or missing):
// then no update check can run and the start need not ask whether the
// machine is online. False for 1 and for a setting that UpdatingSwitchedOn
// would reject, so a broken one still reaches the update check, where its
// error is reported. Never raises.
bool UpdatingPlainlySwitchedOff(const AppSettingReader& get_app_setting);

}  // namespace kv

#endif  // KV_LAUNCHER_UPDATE_SWITCH_H_
