/*
 * Reads the "Update" section through CommonRegistry into an UpdateSettings, and derives from that
 * result the FTP client's options, the web host text, a package's web address and the port as the
 * FTP component takes it. Only ReadUpdateSettings touches the registry; the other functions work
 * on its result.
 */
#include "launcher/update_settings.h"

#include "settings/common_registry.h"
#include "common/numeric_text.h"
#include "common/port_number.h"
#include "common/run_time_error.h"

namespace kv {
namespace {

constexpr const char* kSection = "Update";

std::uint16_t ReadPort(CommonRegistry& registry, const char* key, const char* default_value) {
  const auto port =
      PortNumber(TextToInteger32(registry.GetAppSetting(kSection, key, default_value)));
  // An empty result from PortNumber, a number that is not a usable port, raises overflow.
  if (!port) Raise(kErrOverflow);
  return *port;
}

}  // namespace

UpdateSettings ReadUpdateSettings(CommonRegistry& registry) {
  UpdateSettings settings;
  settings.server_host = registry.GetAppSetting(kSection, "ServerHost", "");
  settings.http_port = ReadPort(registry, "HttpPort", "80");
  settings.ftp_port = ReadPort(registry, "FtpPort", "21");
  settings.ftp_user = registry.GetAppSetting(kSection, "FtpUser", "");
  // Any nonzero number switches TLS on, "2" as well as "1".
  settings.ftp_require_tls =
      TextToInteger32(registry.GetAppSetting(kSection, "FtpRequireTls", "0")) != 0;
  settings.publisher_key = registry.GetAppSetting(kSection, "PublisherKey", "");
  settings.ftp_ca_file = registry.GetAppSetting(kSection, "FtpCaFile", "");
  settings.package_url = registry.GetAppSetting(kSection, "PackageUrl", "");
  settings.package_ca_file = registry.GetAppSetting(kSection, "PackageCaFile", "");
  return settings;
}

FtpClientOptions FtpClientOptionsOf(const UpdateSettings& settings) {
  return {settings.ftp_require_tls, settings.ftp_ca_file};
}

std::string PackageHost(const UpdateSettings& settings) {
  // For example, host "h" with port 8080 gives "h:8080", and with port 80 just "h".
  if (settings.http_port == 80) return settings.server_host;
  return settings.server_host + ":" + std::to_string(settings.http_port);
}

std::string PackageAddress(const std::string& package_url, const std::string& ftp_path) {
  // When there is no slash, rfind gives npos, and npos plus one wraps to 0, so the whole path is
  // the name. For example, "/pub/client.zip" in folder "u" gives "u/client.zip".
  const std::string name = ftp_path.substr(ftp_path.rfind('/') + 1);
  if (!package_url.empty() && package_url.back() == '/') return package_url + name;
  return package_url + "/" + name;
}

std::int16_t FtpConnectPort(std::uint16_t port) {
  // The 16 bits are kept as they are, so a port above 32767 comes out negative: 40000 becomes
  // -25536.
  return port == 21 ? std::int16_t{0} : static_cast<std::int16_t>(port);
}

}  // namespace kv
