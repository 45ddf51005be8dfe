#ifndef KV_LAUNCHER_PACKAGES_H_
#define KV_LAUNCHER_PACKAGES_H_

#include <string>
#include <string_view>

namespace kv {

// The folder that holds the packages' kept copies (fixed, whatever the
// installation folder); its installation lock guards every update.
inline constexpr const char* kPackageFolder = "c:\\program files\\korvandel";

// The client program's file name in the installation folder.
inline constexpr const char* kClientProgramName = "kv32.exe";

// The shell file, which the shell package replaces.
inline constexpr const char* kShellFilePath = "c:\\program files\\korvandel\\_shell";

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
inline constexpr PackageInfo kClientPackage{
    kClientProgramName, "c:\\program files\\korvandel\\kv32.upd", "/upd/kv32.upd",
    "/207033/html/upd/kv32.upd"};
// The shell package; it replaces kShellFilePath.
inline constexpr PackageInfo kShellPackage{"_shell", "c:\\program files\\korvandel\\_shell.upd",
                                           "/upd/_shell.upd", "/207033/html/upd/_shell.upd"};

// The package whose web path ends `address` (host followed by path), or
// nothing.
inline const PackageInfo* PackageAt(std::string_view address) {
  for (const PackageInfo* package : {&kClientPackage, &kShellPackage}) {
    if (address.ends_with(package->web_path)) return package;
  }
  return nullptr;
}

// The client program in the installation folder `app_path`, exactly as
// read: a folder ending in a backslash gives a doubled one.
inline std::string ClientProgramIn(const std::string& app_path) {
  return app_path + "\\" + kClientProgramName;
}

}  // namespace kv

#endif  // KV_LAUNCHER_PACKAGES_H_
