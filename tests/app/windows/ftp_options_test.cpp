// The Windows FTP options the program makes from the update settings,
// against a loopback FTPS server (pyftpdlib, through the server broker)
// whose certificate comes from a private certificate authority.
#include "app/windows/ftp_options.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32_fs/win32_file_system.h"
#include "support/brokered_servers.h"

namespace kv {
namespace {

using testing::BrokeredServer;
using testing::SharedTempFolder;

class WindowsFtpOptionsTest : public ::testing::Test {
 protected:
  WindowsFtpOptionsTest() {
    std::filesystem::create_directories(server_root_.Windows());
    BrokeredServer made("tls-ca " + pki_.Unix());
  }
  std::string Pki(const std::string& name) const { return (pki_.Windows() / name).string(); }
  // A server that refuses plain logins, so a login proves a trusted TLS
  // session.
  std::string ServerRequest() const {
    return "ftp --root " + server_root_.Unix() + " --user kvupdate --password letmein" +
           " --tls-cert " + pki_.Unix() + "/server.pem --tls-required";
  }

  SharedTempFolder pki_{"ftp-pki"};
  SharedTempFolder server_root_{"ftp-root"};
  Win32FileSystem files_;
};

TEST_F(WindowsFtpOptionsTest, ThePrivateAuthorityIsTrustedOnlyWhenTheSettingNamesIt) {
  testing::WriteWholeFile(pki_.Windows() / "both.pem", testing::ReadWholeFile(Pki("other-ca.pem")) +
                                                           testing::ReadWholeFile(Pki("ca.pem")));
  BrokeredServer server(ServerRequest());
  // -1: the TLS session was refused (a connection failure would be a
  // Winsock number, and a refused login the server's reply code).
  const struct {
    const char* name;
    std::string ca_file;
    bool require_tls;
    std::string host;
    std::int32_t result;
  } cases[] = {
      {"the setting names the authority", Pki("ca.pem"), false, "127.0.0.1", 0},
      {"the same, TLS required", Pki("ca.pem"), true, "127.0.0.1", 0},
      {"a bundle holding it among others", Pki("both.pem"), true, "127.0.0.1", 0},
      {"no setting: the system's authorities", "", false, "127.0.0.1", -1},
      {"no setting, TLS required", "", true, "127.0.0.1", -1},
      {"another authority of the same name", Pki("other-ca.pem"), false, "127.0.0.1", -1},
      {"a name the certificate does not hold", Pki("ca.pem"), false, "localhost", -1},
      {"a bundle that is not there", Pki("missing.pem"), false, "127.0.0.1", -1},
      {"a certificate request is no authority", Pki("server.csr"), false, "127.0.0.1", -1},
  };
  for (const auto& c : cases) {
    UpdateSettings settings;
    settings.ftp_ca_file = c.ca_file;
    settings.ftp_require_tls = c.require_tls;
    WinsockFtpComponent ftp(files_, WinsockFtpOptionsFor(FtpClientOptionsOf(settings)));
    ftp.SetTimeout(30);
    const std::int32_t result =
        ftp.Connect(c.host, static_cast<std::int16_t>(server.Port()), "kvupdate", "letmein");
    EXPECT_EQ(result, c.result) << c.name;
    if (result == 0) ftp.Disconnect();
  }
}

}  // namespace
}  // namespace kv
