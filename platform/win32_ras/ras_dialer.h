#ifndef KV_PLATFORM_WIN32_RAS_RAS_DIALER_H_
#define KV_PLATFORM_WIN32_RAS_RAS_DIALER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialer.h"
#include "platform/win32_ras/ras_functions.h"

namespace kv {

// The dialer over the Windows dial-up service (Remote Access Service).
// Entries are the phone-book entries the user sees, in the service's order;
// user name, password and domain are the entry's stored dial details, the
// phone number its own property. Every state question asks the service
// afresh.
//
// The service reports a dial's progress on a thread of its own; the dialer
// passes each report to a hidden message-only window, so the notifications
// reach the program on the thread that made the dialer (in its message
// loop, or inside a waiting Dial). An established connection is watched on
// a timer so its end is noticed.
//
// Dial raises kErrDialerBusy (10608) while a dial is still being set up; a
// detail written for an unknown entry raises kErrDialerNoSuchEntry (10602);
// any other refusal, or a service that is missing, raises kErrDialerService
// (10601). The password is never part of an error's text.
class RasDialer : public Dialer {
 public:
  struct Options {
    // How long a dial may take before it is hung up as timed out.
    int dial_limit_ms = 120000;
    // How often the dial and the established connection are looked at.
    int watch_ms = 1000;
    // How long a hang-up waits for the service to let the connection go.
    int hang_up_limit_ms = 3000;
    int hang_up_poll_ms = 20;
  };

  // What Dial returns when the attempt is ended here rather than by the
  // service's own error.
  static constexpr std::int32_t kDialTimedOut = ERROR_REQUEST_TIMEOUT;
  static constexpr std::int32_t kDialCancelled = ERROR_USER_DISCONNECTION;

  explicit RasDialer(RasFunctions& ras);
  RasDialer(RasFunctions& ras, Options options);
  ~RasDialer() override;
  RasDialer(const RasDialer&) = delete;
  RasDialer& operator=(const RasDialer&) = delete;

  void SetEvents(DialerEvents* events) override { events_ = events; }
  void SetNotificationsEnabled(bool enabled) override;
  bool IsConnected() override;
  void SetAsynchronousDial(bool asynchronous) override { asynchronous_ = asynchronous; }
  std::string Password() override;
  void SetPassword(const std::string& password) override;
  std::int32_t EntryCount() override;
  std::string EntryName(std::int32_t index) override;
  std::string CurrentEntry() override;
  void SetCurrentEntry(const std::string& name) override { current_ = name; }
  std::string PhoneNumber() override;
  void SetPhoneNumber(const std::string& number) override;
  std::int32_t ConnectionState() override;
  std::string Domain() override;
  void SetDomain(const std::string& domain) override;
  std::string UserName() override;
  void SetUserName(const std::string& user_name) override;
  std::int32_t Dial() override;
  void HangUp() override;

 private:
  struct Entry {
    std::wstring name;
    std::wstring phonebook;
  };
  struct Live {
    HRASCONN handle;
    std::wstring entry;
    RASCONNSTATE state;
  };
  enum class Phase { kNone, kDialing, kConnected };
  enum class DialDetail { kUserName, kPassword, kDomain };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  static DWORD WINAPI Notifier(ULONG_PTR callback_id, DWORD sub_entry, HRASCONN connection,
                               UINT message, RASCONNSTATE state, DWORD error,
                               DWORD extended_error);

  // The service's result; `entries` filled on success.
  DWORD ListEntries(std::vector<Entry>& entries);
  std::vector<Entry> Entries();
  std::optional<Entry> FindEntry(const std::string& name);
  std::vector<Live> LiveConnections();
  std::string ReadDialDetail(DialDetail detail);
  void WriteDialDetail(DialDetail detail, const std::string& value);
  std::vector<unsigned char> ReadProperties(const Entry& entry);
  std::string ErrorText(DWORD code);
  [[noreturn]] void RaiseService(DWORD code, const std::string& what);

  void OnDialReport(RASCONNSTATE state, DWORD error);
  void OnWatch();
  // Lets the service's handle go and waits, bounded, until it is gone.
  void Release(HRASCONN handle);
  void ReleaseQuietly(HRASCONN handle);
  void StartWatching();
  void StopWatching();
  void DropPendingReports();
  // Ends the dial or connection being followed, with the dial's result.
  void EndFollowed(DWORD result);
  bool CanNotify() const { return notifications_ && events_ != nullptr; }
  // Tells the end of our own call; the window's hang-up in answer leaves
  // other connections alone.
  void ReportEnd(const std::function<void()>& notify);
  bool IsVpnEntry(const Entry& entry);

  RasFunctions& ras_;
  Options options_;
  HWND window_ = nullptr;
  DialerEvents* events_ = nullptr;
  bool notifications_ = false;
  bool asynchronous_ = false;
  std::optional<std::string> current_;

  // The dial or connection this dialer follows.
  Phase phase_ = Phase::kNone;
  HRASCONN followed_ = nullptr;
  std::string followed_entry_;
  ULONGLONG dial_started_ = 0;
  // The result of the last dial once known: 0 connected, else why not.
  std::optional<DWORD> outcome_;
  bool watching_ = false;
  bool reporting_end_ = false;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_RAS_RAS_DIALER_H_
