#ifndef KV_TOOLS_HOST_FILES_H_
#define KV_TOOLS_HOST_FILES_H_

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace kv {

// Plain host files for the tool, which works on the paths it is given.
// Raise 53 (missing input) or 75 (cannot write) as run-time errors.
std::unique_ptr<InputFile> OpenHostInput(const std::string& path);
// Without `replace`, a file already at `path` is left alone and raises 58.
std::unique_ptr<OutputFile> OpenHostOutput(const std::string& path, bool replace = true);

}  // namespace kv

#endif  // KV_TOOLS_HOST_FILES_H_
