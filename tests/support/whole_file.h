#ifndef KV_TESTS_SUPPORT_WHOLE_FILE_H_
#define KV_TESTS_SUPPORT_WHOLE_FILE_H_

// A file's bytes read or written at once, on either system.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kv::testing {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kv::testing

#endif  // KV_TESTS_SUPPORT_WHOLE_FILE_H_
