#include "sample/args_file.h"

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

bool WriteArgsFile(const std::string& path, const std::vector<std::string>& arguments) {
  // Written aside and renamed into place, so a reader never sees half.
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    for (const std::string& argument : arguments) {
      out.write(argument.data(), static_cast<std::streamsize>(argument.size()));
      out.put('\0');
    }
    out.flush();
    if (!out) {
      std::remove(partial.c_str());
      return false;
    }
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace kv
