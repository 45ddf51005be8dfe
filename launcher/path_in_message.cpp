#include "launcher/path_in_message.h"

#include "platform/file_system.h"

namespace kv {

std::string PathInMessage(FileSystem* files, const std::string& path) {
  if (files == nullptr) return path;
  const std::string host = files->HostPath(path);
  if (host.empty() || host == path) return path;
  // A lone CR is a box's line break.
  return path + "\r" + "(on this computer: " + host + ")";
}

}  // namespace kv
