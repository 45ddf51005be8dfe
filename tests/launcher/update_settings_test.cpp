/*
 * Checks how ReadUpdateSettings turns text values under the application's Update settings key into
 * an UpdateSettings record, and checks two helpers that derive connection values from that record.
 * Each test builds a FakeRegistry, wraps it in CommonRegistry and reads through that wrapper, so
 * every value is stored as text and parsed by the reader. Missing values fall back to defaults,
 * and bad numbers raise RunTimeError with a numbered error. FtpConnectPort maps the standard FTP
 * port to zero, and PackageHost adds the web port to the host only when the port is not 80.
 */
#include "launcher/update_settings.h"

#include <gtest/gtest.h>

#include "settings/common_registry.h"
#include "common/run_time_error.h"
#include "fakes/fake_registry.h"

namespace kv {
namespace {

// Every value these tests store sits under this one key, which is the settings path with "Update"
// appended.
const std::string kKey = std::string(kAppSettingsKeyPath) + "Update";

TEST(UpdateSettingsTest, MissingValuesTakeTheDefaults) {
  FakeRegistry registry;
  CommonRegistry settings(registry);
  const UpdateSettings read = ReadUpdateSettings(settings);
  EXPECT_EQ(read.server_host, "");
  EXPECT_EQ(read.http_port, 80);
  EXPECT_EQ(read.ftp_port, 21);
  EXPECT_EQ(read.ftp_user, "");
  EXPECT_FALSE(read.ftp_require_tls);
  EXPECT_EQ(read.publisher_key, "");
  EXPECT_EQ(read.ftp_ca_file, "");
}

TEST(UpdateSettingsTest, ReadsEveryValue) {
  FakeRegistry registry;
  registry.SetString(kKey, "ServerHost", "upd.example");
  registry.SetString(kKey, "HttpPort", "8080");
  // Blanks around a number are accepted, so " 2121 " reads as 2121.
  registry.SetString(kKey, "FtpPort", " 2121 ");
  registry.SetString(kKey, "FtpUser", "kvupdate");
  // The text "1" reads as true, while "yes" raises a type mismatch in the next test.
  registry.SetString(kKey, "FtpRequireTls", "1");
  registry.SetString(kKey, "PublisherKey", "-----BEGIN PUBLIC KEY-----...");
  registry.SetString(kKey, "FtpCaFile", "C:\\Program Files\\KORVANDEL\\update-ca.pem");
  CommonRegistry settings(registry);
  const UpdateSettings read = ReadUpdateSettings(settings);
  EXPECT_EQ(read.server_host, "upd.example");
  EXPECT_EQ(read.http_port, 8080);
  EXPECT_EQ(read.ftp_port, 2121);
  EXPECT_EQ(read.ftp_user, "kvupdate");
  EXPECT_TRUE(read.ftp_require_tls);
  EXPECT_EQ(read.ftp_ca_file, "C:\\Program Files\\KORVANDEL\\update-ca.pem");
  EXPECT_EQ(read.publisher_key, "-----BEGIN PUBLIC KEY-----...");
}

TEST(UpdateSettingsTest, BadNumbersRaiseTheirErrors) {
  const struct {
    const char* name;
    const char* value;
    // This is the expected error number. Ports must lie from 1 through 65535, since 0, -80 and
    // 65536 all raise an overflow, while non-digits raise a type mismatch.
    int error;
  } cases[] = {
      {"FtpPort", "ftp", kErrTypeMismatch},
      {"FtpPort", "65536", kErrOverflow},
      {"HttpPort", "0", kErrOverflow},
      {"HttpPort", "-80", kErrOverflow},
      {"FtpRequireTls", "yes", kErrTypeMismatch},
  };
  // Each case gets a fresh registry holding only its one bad value, so the raised number belongs
  // to that value alone.
  for (const auto& c : cases) {
    FakeRegistry registry;
    registry.SetString(kKey, c.name, c.value);
    CommonRegistry settings(registry);
    try {
      ReadUpdateSettings(settings);
      // This line is reached only when the read returned normally. An exception of another type
      // would escape the loop and fail the test as uncaught.
      ADD_FAILURE() << c.name << "=" << c.value << " raised nothing";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Number(), c.error) << c.name << "=" << c.value;
    }
  }
}

TEST(UpdateSettingsTest, StandardFtpPortIsPassedAsZero) {
  EXPECT_EQ(FtpConnectPort(21), 0);
  EXPECT_EQ(FtpConnectPort(2121), 2121);
  // The result is compared after a cast to std::uint16_t, so the check is on the 16-bit port
  // value, and 50000 comes back as 50000.
  EXPECT_EQ(static_cast<std::uint16_t>(FtpConnectPort(50000)), 50000);
}

TEST(UpdateSettingsTest, PackageAddressesNameTheWebPortOnlyWhenItIsNotTheStandardOne) {
  const struct {
    const char* host;
    std::uint16_t port;
    const char* expected;
  } cases[] = {
      {"updates.example", 80, "updates.example"},
      {"updates.example", 8080, "updates.example:8080"},
      {"updates.example", 443, "updates.example:443"},
      {"", 80, ""},
  };
  for (const auto& c : cases) {
    UpdateSettings settings;
    settings.server_host = c.host;
    settings.http_port = c.port;
    // Port 80 is left off, and any other port, 443 included, is added after a colon. An empty host
    // stays empty.
    EXPECT_EQ(PackageHost(settings), c.expected) << c.host << " " << c.port;
  }
}

}  // namespace
}  // namespace kv
