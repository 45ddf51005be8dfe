#ifndef KV_PLATFORM_NETRC_NETRC_CREDENTIALS_H_
#define KV_PLATFORM_NETRC_NETRC_CREDENTIALS_H_

#include <optional>
#include <string>

#include "platform/credentials.h"

namespace kv {

// Passwords from a .netrc file, by default the user's ~/.netrc. A file that
// group or others may read is refused: the secret would not be the user's
// alone, and the user is told how to fix it.
class NetrcCredentials : public Credentials {
 public:
  // The user's ~/.netrc ($HOME).
  NetrcCredentials();
  explicit NetrcCredentials(std::string path) : path_(std::move(path)) {}

  PasswordLookup FtpPassword(const std::string& host, const std::string& user) override;
  PasswordLookup WebAccount(const std::string& host) override;

 private:
  // The file's text, or the lookup that ends before reading it (no file,
  // or one that others may read).
  std::optional<std::string> PrivateText(PasswordLookup& result) const;
  std::string path_;
};

}  // namespace kv

#endif  // KV_PLATFORM_NETRC_NETRC_CREDENTIALS_H_
