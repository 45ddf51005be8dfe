#ifndef KV_PLATFORM_NETWORKMANAGER_NM_DIALER_H_
#define KV_PLATFORM_NETWORKMANAGER_NM_DIALER_H_

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dialer.h"
#include "platform/networkmanager/nm_types.h"

namespace kv {

// The dialer over the Linux network service (NetworkManager) on D-Bus.
// Entries are the service's dial-up profiles (mobile broadband gsm/cdma,
// PPPoE, Bluetooth dial-up networking) in the service's order; an entry's
// name is the profile's id. Phone number, user name and password are the
// profile's own settings for its kind (the password read from its
// secrets); the domain, which profiles have no field for, is kept in the
// profile's user data under kDomainKey, and so is a PPPoE profile's phone
// number (kPhoneNumberKey). A dial activates the profile; a hang-up
// deactivates it. Every state question asks the service afresh.
//
// Dial raises kErrDialerBusy (10608) while the service is still setting up
// one of these profiles. A service that fails a request raises
// kErrDialerService; writing a detail of an unknown entry raises
// kErrDialerNoSuchEntry.
class NetworkManagerDialer : public QObject, public Dialer {
  Q_OBJECT

 public:
  struct Options {
    // How long a waiting dial lets the service try before giving up.
    int dial_limit_ms = 90000;
    // How long one request to the service may take.
    int call_timeout_ms = 25000;
  };

  // What Dial returns when the attempt fails.
  static constexpr std::int32_t kDialFailed = 1;
  static constexpr std::int32_t kDialNoSuchEntry = 2;
  static constexpr std::int32_t kDialRefused = 3;
  static constexpr std::int32_t kDialTimedOut = 4;

  static constexpr char kDomainKey[] = "org.korvandel.dialer.domain";
  static constexpr char kPhoneNumberKey[] = "org.korvandel.dialer.phone-number";

  explicit NetworkManagerDialer(QDBusConnection bus);
  NetworkManagerDialer(QDBusConnection bus, Options options);
  ~NetworkManagerDialer() override;

  // True when the service is present on `bus`.
  static bool ServiceRuns(const QDBusConnection& bus);

  void SetEvents(DialerEvents* events) override { events_ = events; }
  void SetNotificationsEnabled(bool enabled) override;
  bool IsConnected() override;
  void SetAsynchronousDial(bool asynchronous) override { asynchronous_ = asynchronous; }
  std::string Password() override { return ReadDetail(Detail::kPassword); }
  void SetPassword(const std::string& value) override { WriteDetail(Detail::kPassword, value); }
  std::int32_t EntryCount() override;
  std::string EntryName(std::int32_t index) override;
  std::string CurrentEntry() override;
  void SetCurrentEntry(const std::string& name) override;
  std::string PhoneNumber() override { return ReadDetail(Detail::kPhoneNumber); }
  void SetPhoneNumber(const std::string& value) override {
    WriteDetail(Detail::kPhoneNumber, value);
  }
  std::int32_t ConnectionState() override;
  std::string Domain() override { return ReadDetail(Detail::kDomain); }
  void SetDomain(const std::string& value) override { WriteDetail(Detail::kDomain, value); }
  std::string UserName() override { return ReadDetail(Detail::kUserName); }
  void SetUserName(const std::string& value) override { WriteDetail(Detail::kUserName, value); }
  std::int32_t Dial() override;
  void HangUp() override;

 private slots:
  void OnServiceSignal(const QDBusMessage& message);

 private:
  enum class Detail { kPhoneNumber, kUserName, kPassword, kDomain };

  struct Profile {
    QString path;
    QString id;
  };
  struct Active {
    QString path;
    QString id;
    unsigned state = 0;
  };
  struct Tracked {
    QString id;
    unsigned state = 0;
    bool was_connected = false;
  };

  QDBusMessage Call(const QString& path, const char* interface, const char* method,
                    const QVariantList& arguments = {});
  QVariant Property(const QString& path, const char* interface, const char* name);
  nm::Settings SettingsOf(const QString& path);
  std::vector<Profile> Profiles();
  std::optional<Profile> CurrentProfile();
  std::vector<Active> ActiveDialUps();
  std::optional<unsigned> ActiveState(const QString& active_path);
  std::string ReadDetail(Detail detail);
  void WriteDetail(Detail detail, const std::string& value);
  void Rescan();
  void Notify(const Active& active);
  void NotifyEnded(const QString& path, const Tracked& tracked);
  // Lets the notifications of a failed activation arrive (bounded).
  void SettleNotifications(const QString& active_path);
  void Wait(int ms);

  QDBusConnection bus_;
  Options options_;
  DialerEvents* events_ = nullptr;
  bool notifications_ = false;
  bool asynchronous_ = false;
  std::optional<std::string> current_;
  std::map<QString, Tracked> tracked_;
  std::map<QString, unsigned> reasons_;
  std::set<QString> hung_up_;
  bool scanning_ = false;
  bool scan_again_ = false;
};

}  // namespace kv

#endif  // KV_PLATFORM_NETWORKMANAGER_NM_DIALER_H_
