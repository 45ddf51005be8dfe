#include "sample/args_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kv {

std::string ArgsFilePath() {
  if (const char* path = std::getenv("KV32_ARGS_FILE"); path != nullptr && *path != '\0') {
    return path;
  }
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
  const auto slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  return folder + "/kv32-args.txt";
}

namespace {

bool WriteRecord(const std::string& path, const std::vector<std::string>& arguments) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& argument : arguments) {
    out.write(argument.data(), static_cast<std::streamsize>(argument.size()));
    out.put('\0');
  }
  out.flush();
  return static_cast<bool>(out);
}

// A device or a pipe must be written where it is: renaming a file over it
// would replace the node itself (think of /dev/null).
bool IsSpecialFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

bool WriteArgsFile(const std::string& path, const std::vector<std::string>& arguments) {
  if (IsSpecialFile(path)) return WriteRecord(path, arguments);
  // A regular file is written aside and renamed into place, so a reader
  // never sees half.
  const std::string partial = path + ".partial";
  if (!WriteRecord(partial, arguments)) {
    std::remove(partial.c_str());
    return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace kv
