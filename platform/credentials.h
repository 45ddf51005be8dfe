#ifndef KV_PLATFORM_CREDENTIALS_H_
#define KV_PLATFORM_CREDENTIALS_H_

#include <string>

namespace kv {

// The outcome of looking up an account's password.
struct PasswordLookup {
  enum class Status {
    kFound,
    // No entry for the host and user: the caller goes on without one.
    kNotFound,
    // The store exists but may not be used (for example readable by other
    // users); `message` says why and what to do, for the user to read.
    kRefused,
  };
  Status status = Status::kNotFound;
  std::string password;  // only with kFound; never logged or shown
  std::string message;   // only with kRefused
  std::string user;      // only with kFound, from WebAccount
};

// Where account passwords come from: they are secrets and never live in
// the settings.
class Credentials {
 public:
  virtual ~Credentials() = default;
  virtual PasswordLookup FtpPassword(const std::string& host, const std::string& user) = 0;
  // The account (user and password) for the web server `host`, for when it
  // asks for one. A store that has none answers kNotFound.
  virtual PasswordLookup WebAccount(const std::string& /*host*/) { return {}; }
};

}  // namespace kv

#endif  // KV_PLATFORM_CREDENTIALS_H_
