#ifndef KV_PLATFORM_DIALER_H_
#define KV_PLATFORM_DIALER_H_

#include <cstdint>
#include <string>

#include "common/error_numbers.h"

namespace kv {

// The connection state read while nothing is being set up or established.
inline constexpr std::int32_t kDialerIdle = -1;

// Notifications of the dialer, delivered on the program's thread (also
// while Dial runs).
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

// A dial-up service as the connection window needs it: a list of named
// entries (one of them current) and one connection. Every call may raise a
// run-time error when the service behind it fails.
class Dialer {
 public:
  virtual ~Dialer() = default;

  virtual void SetEvents(DialerEvents* events) = 0;

  // Switches the notifications on; set once before anything else is
  // asked.
  virtual void SetNotificationsEnabled(bool enabled) = 0;
  // True while a connection is established.
  virtual bool IsConnected() = 0;
  // False makes the next Dial return with the outcome of the
  // attempt; true makes it return once the attempt has begun.
  virtual void SetAsynchronousDial(bool asynchronous) = 0;
  // The current entry's password.
  virtual std::string Password() = 0;
  virtual void SetPassword(const std::string& password) = 0;
  // The number of entries.
  virtual std::int32_t EntryCount() = 0;
  // The name of the entry at `index` (0 to count - 1).
  virtual std::string EntryName(std::int32_t index) = 0;
  // The current entry's name; setting it makes that entry
  // current.
  virtual std::string CurrentEntry() = 0;
  virtual void SetCurrentEntry(const std::string& name) = 0;
  // The current entry's phone number.
  virtual std::string PhoneNumber() = 0;
  virtual void SetPhoneNumber(const std::string& number) = 0;
  // kDialerIdle, or another value while a call is being set up
  // or is established.
  virtual std::int32_t ConnectionState() = 0;
  // The current entry's domain.
  virtual std::string Domain() = 0;
  virtual void SetDomain(const std::string& domain) = 0;
  // The current entry's user name.
  virtual std::string UserName() = 0;
  virtual void SetUserName(const std::string& user_name) = 0;
  // Dials the current entry; 0 when the connection is
  // established, any other value when the attempt failed.
  virtual std::int32_t Dial() = 0;
  // Hangs up the connection or the call being set up.
  virtual void HangUp() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_DIALER_H_
