#ifndef KV_PLATFORM_WINCRED_WINCRED_CREDENTIALS_H_
#define KV_PLATFORM_WINCRED_WINCRED_CREDENTIALS_H_

#include <string>

#include "platform/credentials.h"

namespace kv {

// The FTP password from the user's Windows Credential Manager: a generic
// credential whose target is "KORVANDEL/ftp/" + the update host, for
// example "KORVANDEL/ftp/updates.example.com". An administrator or the
// user stores it with
//   cmdkey /generic:KORVANDEL/ftp/updates.example.com /user:fleet /pass
// (cmdkey asks for the password). When the credential names a user, it
// must be the FtpUser setting's; the user decides, never the store.
class WinCredCredentials : public Credentials {
 public:
  PasswordLookup FtpPassword(const std::string& host, const std::string& user) override;
  // The generic credential WebTargetFor(host), with its user name.
  PasswordLookup WebAccount(const std::string& host) override;
  static std::string WebTargetFor(const std::string& host) { return "KORVANDEL/web/" + host; }

  // The credential's target name for an update host.
  static std::string TargetFor(const std::string& host);
};

}  // namespace kv

#endif  // KV_PLATFORM_WINCRED_WINCRED_CREDENTIALS_H_
