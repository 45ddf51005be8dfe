#ifndef KV_PLATFORM_POSIX_FS_DRIVE_PATH_MAP_H_
#define KV_PLATFORM_POSIX_FS_DRIVE_PATH_MAP_H_

#include <string>
#include <string_view>

namespace kv {

// True for a path that starts with a drive letter and a colon ("c:\...").
bool IsDrivePath(std::string_view path);

// The host folder that stands for the root of drive `letter`:
// $KORVANDEL_DRIVE_<LETTER> when set, else
// $XDG_DATA_HOME/KORVANDEL/drive_<letter> (~/.local/share/... by default).
std::string DriveRootFolder(char letter);

// The host path a program path stands for. A drive path goes below its
// drive's folder with "\" turned into "/"; each component names an existing
// entry that matches exactly, else one that matches without regard to
// letter case, else (from the first component that does not exist on) the
// text as written. "." is dropped and ".." goes up, never above the drive's
// root. Any other path is returned unchanged.
std::string MapDrivePath(const std::string& path);

// Letter-case-blind comparison of names (ASCII letters fold).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_FS_DRIVE_PATH_MAP_H_
