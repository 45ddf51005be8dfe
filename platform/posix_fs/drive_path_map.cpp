/*
 * Maps program paths that start with a drive letter to host paths below a per-drive folder,
 * matching each component against the disk without regard to letter case. MapDrivePath resolves
 * "." and ".." in the path text and takes the root from DriveRootFolder. It then walks the
 * components, falling back to FindEntryIgnoringCase when no exact entry exists.
 */
#include "platform/posix_fs/drive_path_map.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "platform/posix_fs/xdg_dirs.h"

namespace kv {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The name of an entry of `folder` that matches `name` without regard to
// letter case; the first in byte order when several do, "" when none.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    // Keeping the smallest match makes the choice independent of readdir's order.
    if (SameNameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  closedir(dir);
  return best;
}

}  // namespace

bool IsDrivePath(std::string_view path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string DriveRootFolder(char letter) {
  const std::string variable = std::string("KORVANDEL_DRIVE_") + Upper(letter);
  std::string folder = EnvironmentValue(variable.c_str());
  if (folder.empty()) folder = UserDataHome() + "/KORVANDEL/drive_" + Lower(letter);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string MapDrivePath(const std::string& path) {
  if (!IsDrivePath(path)) return path;

  std::vector<std::string> components;
  std::size_t pos = 2;
  // The <= takes the last component even without a trailing separator. E.g. "c:\a\..\b" gives ""
  // (skipped), then "a", then ".." (which removes "a"), then "b", leaving [b].
  while (pos <= path.size()) {
    std::size_t end = path.find_first_of("\\/", pos);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.push_back(part);
    }
    pos = end + 1;
  }

  std::string host = DriveRootFolder(path[0]);
  bool on_disk = true;
  for (const std::string& part : components) {
    const std::string exact = host + "/" + part;
    // Once a component is missing, no later one can exist below it, so folder searches stop and
    // the rest is joined as written.
    if (on_disk && !Exists(exact)) {
      const std::string found = FindEntryIgnoringCase(host, part);
      if (!found.empty()) {
        host += "/" + found;
        continue;
      }
      on_disk = false;
    }
    host = exact;
  }
  return host;
}

}  // namespace kv
