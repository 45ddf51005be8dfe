#ifndef KV_PLATFORM_NODIALER_NO_SERVICE_DIALER_H_
#define KV_PLATFORM_NODIALER_NO_SERVICE_DIALER_H_

#include <cstdint>
#include <string>

#include "platform/dialer.h"

namespace kv {

// The dialer of a machine without a dial-up service: no entries, always
// idle, every dial fails. Raises nothing and sends no notification.
class NoServiceDialer : public Dialer {
 public:
  // What a dial returns: the attempt failed because there is no service.
  static constexpr std::int32_t kNoServiceResult = 1;

  void SetEvents(DialerEvents*) override {}
  void SetNotificationsEnabled(bool) override {}
  bool IsConnected() override { return false; }
  void SetAsynchronousDial(bool) override {}
  std::string Password() override { return {}; }
  void SetPassword(const std::string&) override {}
  std::int32_t EntryCount() override { return 0; }
  std::string EntryName(std::int32_t) override { return {}; }
  std::string CurrentEntry() override { return current_; }
  void SetCurrentEntry(const std::string& name) override { current_ = name; }
  std::string PhoneNumber() override { return {}; }
  void SetPhoneNumber(const std::string&) override {}
  std::int32_t ConnectionState() override { return kDialerIdle; }
  std::string Domain() override { return {}; }
  void SetDomain(const std::string&) override {}
  std::string UserName() override { return {}; }
  void SetUserName(const std::string&) override {}
  std::int32_t Dial() override { return kNoServiceResult; }
  void HangUp() override {}

 private:
  std::string current_;
};

}  // namespace kv

#endif  // KV_PLATFORM_NODIALER_NO_SERVICE_DIALER_H_
