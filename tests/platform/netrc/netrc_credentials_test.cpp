/*
 * Checks that the netrc credential reader hands out a stored password only when the file is
 * readable by its owner alone. Each test writes one fixed machine, login and password line into a
 * temporary folder with a chosen permission mode. It then asks for an FTP password by host and
 * login, or for a web account by host. Every result carries a status of found, not found or
 * refused, and a refused lookup must leave the password empty and name the chmod command without
 * echoing the secret.
 */
#include "platform/netrc/netrc_credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace kv {
namespace {

class NetrcCredentialsTest : public ::testing::Test {
 protected:
  // Every call rewrites the same .netrc in the fixture's folder, so a later call replaces both the
  // content and the mode of the earlier file.
  std::string WriteNetrc(mode_t mode) {
    const std::string path = (folder.Path() / ".netrc").string();
    std::ofstream(path) << "machine upd.example login kv password s3cret\n";
    ::chmod(path.c_str(), mode);
    return path;
  }
  TempFolder folder;
};

TEST_F(NetrcCredentialsTest, PrivateFileGivesThePassword) {
  NetrcCredentials credentials(WriteNetrc(0600));
  const PasswordLookup lookup = credentials.FtpPassword("upd.example", "kv");
  EXPECT_EQ(lookup.status, PasswordLookup::Status::kFound);
  EXPECT_EQ(lookup.password, "s3cret");
}

TEST_F(NetrcCredentialsTest, WebAccountComesFromAPrivateFileOnly) {
  NetrcCredentials credentials(WriteNetrc(0600));
  const PasswordLookup found = credentials.WebAccount("upd.example");
  EXPECT_EQ(found.status, PasswordLookup::Status::kFound);
  EXPECT_EQ(found.user + ":" + found.password, "kv:s3cret");
  EXPECT_EQ(credentials.WebAccount("other.example").status, PasswordLookup::Status::kNotFound);
  // The second reader points at the same path, which is now rewritten with mode 0644 so that group
  // and others can read it.
  NetrcCredentials shared(WriteNetrc(0644));
  const PasswordLookup refused = shared.WebAccount("upd.example");
  EXPECT_EQ(refused.status, PasswordLookup::Status::kRefused);
  EXPECT_TRUE(refused.password.empty());
}

TEST_F(NetrcCredentialsTest, FileReadableByOthersIsRefusedWithAFix) {
  // Each mode adds read access for group, for others or for both, and every one of them must be
  // refused.
  for (const mode_t mode : {0640, 0604, 0644}) {
    const std::string path = WriteNetrc(mode);
    NetrcCredentials credentials(path);
    const PasswordLookup lookup = credentials.FtpPassword("upd.example", "kv");
    EXPECT_EQ(lookup.status, PasswordLookup::Status::kRefused) << std::oct << mode;
    EXPECT_TRUE(lookup.password.empty());
    EXPECT_NE(lookup.message.find("chmod 600 " + path), std::string::npos) << lookup.message;
    EXPECT_EQ(lookup.message.find("s3cret"), std::string::npos);
  }
}

TEST_F(NetrcCredentialsTest, MissingFileOrEntryGivesNoPassword) {
  // A file that does not exist reads as not found, not as refused.
  NetrcCredentials missing((folder.Path() / "absent").string());
  EXPECT_EQ(missing.FtpPassword("upd.example", "kv").status, PasswordLookup::Status::kNotFound);
  NetrcCredentials other_user(WriteNetrc(0600));
  EXPECT_EQ(other_user.FtpPassword("upd.example", "guest").status,
            PasswordLookup::Status::kNotFound);
}

TEST_F(NetrcCredentialsTest, DefaultPathIsInTheHomeFolder) {
  // HOME is saved and pointed at the fixture folder, so the default-constructed reader finds the
  // file written there. It is set back at the end.
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home != nullptr ? old_home : "";
  ::setenv("HOME", folder.Path().c_str(), 1);
  WriteNetrc(0600);
  NetrcCredentials credentials;
  EXPECT_EQ(credentials.FtpPassword("upd.example", "kv").password, "s3cret");
  ::setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace kv
