/*
 * Looks up FTP passwords and web accounts in the user's .netrc file. Both lookups read the file
 * through PrivateText, which refuses a file others can read and fills that refusal into the
 * result, then hand its text to the parser.
 */
#include "platform/netrc/netrc_credentials.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/netrc/netrc_parser.h"

namespace kv {

NetrcCredentials::NetrcCredentials() {
  const char* home = std::getenv("HOME");
  // With HOME unset the path is "/.netrc".
  path_ = std::string(home != nullptr ? home : "") + "/.netrc";
}

std::optional<std::string> NetrcCredentials::PrivateText(PasswordLookup& result) const {
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) return std::nullopt;  // no file: no password
  // Any group or other read bit refuses the file: mode 0644 is refused, 0600 accepted.
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    result.status = PasswordLookup::Status::kRefused;
    // The lone CR splits the message into two lines.
    result.message = "The FTP password file " + path_ +
                     " can be read by other users, so it is not used." + "\r" +
                     "Make it private with: chmod 600 " + path_;
    return std::nullopt;
  }
  std::ifstream in(path_, std::ios::binary);
  // A file that stat found but that cannot be opened gives empty text, so no entry matches.
  return std::string{std::istreambuf_iterator<char>(in), {}};
}

PasswordLookup NetrcCredentials::FtpPassword(const std::string& host, const std::string& user) {
  PasswordLookup result;
  const std::optional<std::string> text = PrivateText(result);
  if (!text) return result;
  // When no entry matches, the result keeps its initial status.
  if (auto password = NetrcPassword(*text, host, user)) {
    result.status = PasswordLookup::Status::kFound;
    result.password = std::move(*password);
  }
  return result;
}

PasswordLookup NetrcCredentials::WebAccount(const std::string& host) {
  PasswordLookup result;
  const std::optional<std::string> text = PrivateText(result);
  if (!text) return result;
  if (auto account = NetrcAccount(*text, host)) {
    result.status = PasswordLookup::Status::kFound;
    result.user = std::move(account->first);
    result.password = std::move(account->second);
  }
  return result;
}

}  // namespace kv
