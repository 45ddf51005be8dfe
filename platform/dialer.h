#ifndef KV_PLATFORM_DIALER_H_
#define KV_PLATFORM_DIALER_H_

#include <cstdint>
#include <string>

#include "common/error_numbers.h"

namespace kv {

// The connection state read while nothing is being set up or established.
inline constexpr std::int32_t kDialerIdle = -1;

// Notifications of the dialer, delivered on the program's thread (also
// while Dial runs). Their order is the order of the component's event list.
class DialerEvents {
 public:
  virtual ~DialerEvents() = default;
  virtual void OnConnect() = 0;
  virtual void OnDisconnect() = 0;
  // `code` is the service's own number; the window shows `description`.
  virtual void OnError(std::int32_t code, const std::string& description) = 0;
  // `status` is the service's own state number; the window shows
  // `description`.
  virtual void OnStatus(std::int32_t status, const std::string& description) = 0;
  virtual void OnTimeout() = 0;
};

// A dial-up component: a list of named entries (one of them current) and
// one connection. Every member may raise a run-time error when the service
// behind it fails. The member numbers are those of the component's
// automation interface.
class Dialer {
 public:
  virtual ~Dialer() = default;

  virtual void SetEvents(DialerEvents* events) = 0;

  // Member 2: switches the notifications on; set once before anything
  // else is asked.
  virtual void SetNotificationsEnabled(bool enabled) = 0;
  // Member 11: true while a connection is established.
  virtual bool IsConnected() = 0;
  // Member 34: false makes the next Dial return with the outcome of the
  // attempt; true makes it return once the attempt has begun.
  virtual void SetAsynchronousDial(bool asynchronous) = 0;
  // Member 39: the current entry's password.
  virtual std::string Password() = 0;
  virtual void SetPassword(const std::string& password) = 0;
  // Member 41: the number of entries.
  virtual std::int32_t EntryCount() = 0;
  // Member 42: the name of the entry at `index` (0 to count - 1).
  virtual std::string EntryName(std::int32_t index) = 0;
  // Member 43: the current entry's name; setting it makes that entry
  // current.
  virtual std::string CurrentEntry() = 0;
  virtual void SetCurrentEntry(const std::string& name) = 0;
  // Member 44: the current entry's phone number.
  virtual std::string PhoneNumber() = 0;
  virtual void SetPhoneNumber(const std::string& number) = 0;
  // Member 49: kDialerIdle, or another value while a call is being set up
  // or is established.
  virtual std::int32_t ConnectionState() = 0;
  // Member 53: the current entry's domain.
  virtual std::string Domain() = 0;
  virtual void SetDomain(const std::string& domain) = 0;
  // Member 54: the current entry's user name.
  virtual std::string UserName() = 0;
  virtual void SetUserName(const std::string& user_name) = 0;
  // Member 57: dials the current entry; 0 when the connection is
  // established, any other value when the attempt failed.
  virtual std::int32_t Dial() = 0;
  // Member 60: hangs up the connection or the call being set up.
  virtual void HangUp() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_DIALER_H_
