#ifndef KV_LAUNCHER_PATH_IN_MESSAGE_H_
#define KV_LAUNCHER_PATH_IN_MESSAGE_H_

#include <string>

namespace kv {

class FileSystem;

// A program path as a box names it. Where drive paths stand for host
// folders (Linux), the host path follows on a line of its own, so the user
// can find the place; elsewhere, or without `files`, the path alone.
std::string PathInMessage(FileSystem* files, const std::string& path);

}  // namespace kv

#endif  // KV_LAUNCHER_PATH_IN_MESSAGE_H_
