#ifndef KV_TESTS_FAKES_FAKE_CREDENTIALS_H_
#define KV_TESTS_FAKES_FAKE_CREDENTIALS_H_

#include <string>

#include "platform/credentials.h"

namespace kv {

// Answers every lookup with `answer`; remembers what was asked.
class FakeCredentials : public Credentials {
 public:
  PasswordLookup FtpPassword(const std::string& host, const std::string& user) override {
    asked_host = host;
    asked_user = user;
    ++lookups;
    return answer;
  }
  PasswordLookup answer{PasswordLookup::Status::kFound, "pw", ""};
  std::string asked_host, asked_user;
  int lookups = 0;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_CREDENTIALS_H_
