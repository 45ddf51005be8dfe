#ifndef KV_LAUNCHER_UPDATE_SETTINGS_H_
#define KV_LAUNCHER_UPDATE_SETTINGS_H_

#include <cstdint>
#include <string>

namespace kv {

class CommonRegistry;

// The "Update" section of the settings. The FTP password is not here: it is
// a secret and comes from the user's credentials store.
struct UpdateSettings {
  std::string server_host;  // empty: not configured
  std::uint16_t http_port = 80;
  std::uint16_t ftp_port = 21;
  std::string ftp_user;
  bool ftp_require_tls = false;
  // A PEM bundle of the certificate authorities the FTP server's
  // certificate is checked against, instead of the system's; empty: the
  // system's.
  std::string ftp_ca_file;
  std::string publisher_key;  // PEM text; empty: every package fails verification
  // The web folder both packages are fetched from over HTTP or HTTPS
  // instead of FTP; empty: FTP.
  std::string package_url;
  // A PEM bundle trusted for the package web server instead of the
  // system's store; empty: the system's.
  std::string package_ca_file;
};

// What the FTP client is made with, taken from the update settings in one
// piece and handed to the system's maker; the server, user and password go
// to its Connect.
struct FtpClientOptions {
  bool require_tls = false;
  // A drive path as the settings write it; empty: the system's authorities.
  std::string ca_file;
};

FtpClientOptions FtpClientOptionsOf(const UpdateSettings& settings);

// Reads the section. The ports and the TLS switch are numbers: a word
// raises error 13, a port outside 1 to 65535 raises error 6.
UpdateSettings ReadUpdateSettings(CommonRegistry& registry);

// The start of a package's web address: the host, with the web port when it
// is not the standard one.
std::string PackageHost(const UpdateSettings& settings);

// A package's web address: its file name (the last part of `ftp_path`)
// in the folder `package_url`, with the slash between them added when the
// folder lacks it.
std::string PackageAddress(const std::string& package_url, const std::string& ftp_path);

// The port as the FTP component's connect takes it: 0 for the standard
// port 21, otherwise the number's 16 bits.
std::int16_t FtpConnectPort(std::uint16_t port);

}  // namespace kv

#endif  // KV_LAUNCHER_UPDATE_SETTINGS_H_
