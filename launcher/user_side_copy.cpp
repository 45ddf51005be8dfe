/*
 * Gives the path that a package's launcher-side files are built from, moving it into the update
 * service's download folder when that service is installed.
 */
#include "launcher/user_side_copy.h"

namespace kv {

std::string UserSideCopy(UpdateServiceConnector* service, const std::string& local_file) {
  if (service == nullptr || !service->Installed()) return local_file;
  // With no slash in the path, npos plus one is 0, so the whole name is kept.
  const std::size_t slash = local_file.find_last_of("\\/");
  return service->DownloadFolder() + "\\" + local_file.substr(slash + 1);
}

}  // namespace kv
