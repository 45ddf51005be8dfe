/*
 * Serves registry reads from one export file. The first OpenKey reads and parses the file into
 * contents_, and each open handle maps to a copy of its key's values. QueryValue reads a value
 * from that copy by its case-folded name, and CloseKey drops the copy.
 */
#include "platform/regfile/reg_file_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/posix_fs/xdg_dirs.h"

namespace kv {
namespace {

// The file's bytes; nothing when it is missing, not a plain file, or
// cannot be read to its end.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  // A read error partway through discards the bytes read so far, so a broken read counts the same
  // as a missing file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.emplace();
    char buffer[8192];
    while (true) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        bytes.reset();
        break;
      }
      bytes->append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return bytes;
}

// Lowers only ASCII letters, so "Proxy" and "PROXY" both find a value stored as "proxy"; other
// bytes compare as stored.
std::string FoldName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

}  // namespace

std::string DefaultRegistryFilePath() {
  const std::string override_path = EnvironmentValue("KORVANDEL_REGISTRY_FILE");
  // An empty variable counts as unset.
  if (!override_path.empty()) return override_path;
  return UserConfigHome() + "/KORVANDEL/registry.reg";
}

bool RegFileRegistry::OpenKey(RegistryRoot root, const std::string& key_path, RegistryKey& key) {
  if (!contents_) {
    const auto bytes = ReadWholeFile(file_path_);
    // A missing file also sets contents_, to empty contents, so it is not looked for again during
    // the run.
    contents_ = bytes ? ParseRegFile(*bytes) : RegFileContents{};
  }
  const RegFileContents& contents = *contents_;
  if (contents.empty() || !contents.HasKey(root, key_path)) return false;
  // Handles are never 0 and never reused while open.
  do {
    ++last_key_;
  } while (last_key_ == 0 || open_keys_.count(last_key_));
  key = last_key_;
  open_keys_[key] = contents.Values(root, key_path);
  return true;
}

bool RegFileRegistry::QueryValue(RegistryKey key, const std::string& value_name,
                                 std::uint32_t& type, char* data, std::uint32_t& size) {
  const auto open = open_keys_.find(key);
  if (open == open_keys_.end()) return false;
  const auto value = open->second.find(FoldName(value_name));
  if (value == open->second.end()) return false;
  const std::string& bytes = value->second.data;
  if (bytes.size() > UINT32_MAX) return false;
  const auto needed = static_cast<std::uint32_t>(bytes.size());
  type = value->second.type;
  // Null data asks only for the size. A buffer that is too small gets the needed size and false,
  // with type already set: a dword queried with size 2 returns size 4.
  if (data != nullptr) {
    if (size < needed) {
      size = needed;
      return false;
    }
    std::memcpy(data, bytes.data(), needed);
  }
  size = needed;
  return true;
}

void RegFileRegistry::CloseKey(RegistryKey key) { open_keys_.erase(key); }

}  // namespace kv
