#ifndef KV_LAUNCHER_USER_SIDE_COPY_H_
#define KV_LAUNCHER_USER_SIDE_COPY_H_

#include <string>

#include "platform/update_pipe.h"

namespace kv {

// The name the launcher's own files for a package are made from (its
// download, the record of what the server offered): the kept copy
// `local_file` itself, unless the machine's update service installs the
// packages. The program folder is not the user's to write then, so they go
// into the user's own folder, under the kept copy's file name.
std::string UserSideCopy(UpdateServiceConnector* service, const std::string& local_file);

}  // namespace kv

#endif  // KV_LAUNCHER_USER_SIDE_COPY_H_
