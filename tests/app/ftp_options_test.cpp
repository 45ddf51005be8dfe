// The FTP options the program makes from the update settings, against a
// loopback FTPS server whose certificate comes from a private certificate
// authority.
#include "app/linux/ftp_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ftp_test_server.h"
#include "support/temp_drive_file_system.h"

namespace kv {
namespace {

class FtpOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string d = files.Root().string() + "/";
    std::filesystem::create_directories(files.Root() / "server");
    // A private authority, and the server's certificate signed by it; the
    // bundle the setting names holds the authority only.
    const std::string command =
        "cd " + d +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1"
        " -subj /CN=Fleet-Update-CA -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign -keyout ca.key -out ca.pem 2>/dev/null"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
        " -subj /CN=127.0.0.1 -keyout server.key -out server.csr 2>/dev/null"
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > server.ext"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1"
        " -extfile server.ext -out server.pem 2>/dev/null"
        " && cat server.key >> server.pem";
    ASSERT_EQ(std::system(command.c_str()), 0);
    files.MakeFolder("c:\\program files\\korvandel");
    std::filesystem::copy_file(d + "ca.pem",
                               files.HostPath("c:\\program files\\korvandel\\update-ca.pem"));
  }
  int Connect(const UpdateSettings& settings, int port) {
    CurlFtpComponent ftp(files, FtpOptionsFor(FtpClientOptionsOf(settings), files));
    const int result = ftp.Connect("127.0.0.1", static_cast<std::int16_t>(port), "kvupdate",
                                   "letmein");
    if (result == 0) ftp.Disconnect();
    return result;
  }

  TempDriveFileSystem files;
};

TEST_F(FtpOptionsTest, ThePrivateAuthorityIsTrustedOnlyWhenTheSettingNamesIt) {
  // The server refuses plain logins, so a login proves a trusted TLS
  // session.
  FtpTestServer server(FtpTestServer::Options::WithTls((files.Root() / "server").string(),
                                                        (files.Root() / "server.pem").string(),
                                                        true));
  const struct {
    const char* name;
    std::string ca_file;
    bool require_tls;
    bool logs_in;
  } cases[] = {
      {"drive path to the bundle", "C:\\Program Files\\KORVANDEL\\update-ca.pem", false, true},
      {"host path to the bundle", (files.Root() / "ca.pem").string(), true, true},
      {"no setting: the system's authorities", "", false, false},
      {"no setting, TLS required", "", true, false},
      {"the server's own certificate is no authority", (files.Root() / "server.csr").string(),
       false, false},
  };
  for (const auto& c : cases) {
    UpdateSettings settings;
    settings.ftp_ca_file = c.ca_file;
    settings.ftp_require_tls = c.require_tls;
    EXPECT_EQ(Connect(settings, server.Port()) == 0, c.logs_in) << c.name;
  }
}

}  // namespace
}  // namespace kv
