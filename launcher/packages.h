#ifndef KV_LAUNCHER_PACKAGES_H_
#define KV_LAUNCHER_PACKAGES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// The installation folder as the setup makes it: the default of the AppPath
// setting, and, in lower case, the folder of every fixed path below.
inline constexpr char kInstallFolder[] = "C:\\Program Files\\KORVANDEL";
inline constexpr const char* kDefaultAppPath = kInstallFolder;

// A fixed path in the installation folder, spelled in lower case as the
// package paths always were.
template <std::size_t N>
struct InstallPath {
  char text[sizeof(kInstallFolder) + N - 1] = {};

  explicit constexpr InstallPath(const char (&name)[N]) {
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < sizeof(kInstallFolder); ++i) {
      const char c = kInstallFolder[i];
      text[at++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (std::size_t i = 0; i < N; ++i) text[at++] = name[i];
  }
};

// The folder that holds the packages' kept copies (fixed, whatever the
// installation folder); its installation lock guards every update.
inline constexpr InstallPath kPackageFolderPath("");
inline constexpr const char* kPackageFolder = kPackageFolderPath.text;

// The client program's file name in the installation folder.
inline constexpr const char* kClientProgramName = "kv32.exe";

// The shell file, which the shell package replaces.
inline constexpr InstallPath kShellFilePathText("\\_shell");
inline constexpr const char* kShellFilePath = kShellFilePathText.text;

inline constexpr InstallPath kClientDownload("\\kv32.upd");
inline constexpr InstallPath kShellDownload("\\_shell.upd");

// An update package: where it is published and where its download is kept.
struct PackageInfo {
  // The name the publisher's signature binds to the content.
  const char* target_name;
  // The downloaded package, kept as the reference of the next check.
  const char* local_file;
  // Its path on the update web server (after the host).
  const char* web_path;
  // Its path on the update FTP server.
  const char* ftp_path;
};

// The client program's package; it replaces the installed client program.
inline constexpr PackageInfo kClientPackage{kClientProgramName, kClientDownload.text,
                                            "/upd/kv32.upd", "/207033/html/upd/kv32.upd"};
// The shell package; it replaces kShellFilePath.
inline constexpr PackageInfo kShellPackage{"_shell", kShellDownload.text, "/upd/_shell.upd",
                                           "/207033/html/upd/_shell.upd"};

// Every package, the client program's first.
inline constexpr const PackageInfo* kPackages[] = {&kClientPackage, &kShellPackage};

// The package whose web path ends `address` (host followed by path), or
// nothing.
inline const PackageInfo* PackageAt(std::string_view address) {
  for (const PackageInfo* package : kPackages) {
    if (address.ends_with(package->web_path)) return package;
  }
  return nullptr;
}

// True when a package replaces the file `name`: the names a publisher may
// sign for.
inline bool IsPackageTarget(std::string_view name) {
  for (const PackageInfo* package : kPackages) {
    if (name == package->target_name) return true;
  }
  return false;
}

// The client program in the installation folder `app_path`, exactly as
// read: a folder ending in a backslash gives a doubled one.
inline std::string ClientProgramIn(const std::string& app_path) {
  return app_path + "\\" + kClientProgramName;
}

}  // namespace kv

#endif  // KV_LAUNCHER_PACKAGES_H_
