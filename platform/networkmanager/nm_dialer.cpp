/*
 * Implements the Dialer interface over the network service's D-Bus API with blocking calls.
 * Profiles and ActiveDialUps rebuild their answers from the service on each use, and reads, writes
 * and Dial find the chosen entry through CurrentProfile. When notifications are on, every watched
 * signal reaches Rescan, which compares the active dial-ups with tracked_ and turns the
 * differences into DialerEvents calls, using reasons_ and hung_up_ to tell disconnects, timeouts
 * and errors apart. A waiting Dial polls through a nested event loop, so those signals can be
 * handled during it.
 */
#include "platform/networkmanager/nm_dialer.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <utility>

#include "common/run_time_error.h"
#include "platform/networkmanager/nm_error.h"

namespace kv {

namespace {

using nm::Settings;
using nm::StringMap;

// How often a waiting dial looks at the attempt.
constexpr int kDialPollMs = 50;

QString Q(const std::string& text) { return QString::fromStdString(text); }

template <typename T>
T FromArgument(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<T>(value.value<QDBusArgument>());
  return value.value<T>();
}

// The setting that holds a profile's number, user name and password.
QString DetailSetting(const Settings& settings) {
  // A Bluetooth profile keeps its number and login in a "cdma" section when it has one, otherwise
  // in "gsm". Other kinds use the section named by their type, e.g. "pppoe".
  const QString type = settings.value("connection").value("type").toString();
  if (type == "bluetooth") return settings.contains("cdma") ? "cdma" : "gsm";
  return type;
}

bool IsDialUp(const Settings& settings) {
  const QString type = settings.value("connection").value("type").toString();
  if (type == "gsm" || type == "cdma" || type == "pppoe") return true;
  // Bluetooth counts only as dial-up networking; other Bluetooth profiles are not entries.
  return type == "bluetooth" && settings.value("bluetooth").value("type").toString() == "dun";
}

StringMap UserData(const Settings& settings) {
  // A profile without user data gives an empty map, so a missing key reads as empty.
  return FromArgument<StringMap>(settings.value("user").value("data"));
}

// Words for the reasons a dial can end without a connection.
std::string ReasonText(unsigned reason) {
  switch (reason) {
    case 3:
      return "The modem was disconnected.";
    case 4:
      return "The dial-up service stopped.";
    case 5:
      return "The network settings could not be obtained.";
    case 8:
      return "The dial-up service could not be started.";
    case 9:
      return "A password is needed for this connection.";
    case 10:
      return "The member name or password was not accepted.";
    case 11:
      return "The connection entry was removed.";
    case 12:
      return "A connection this one depends on failed.";
    case 13:
    case 14:
      return "The modem is not available.";
    default:
      return "The connection attempt failed.";
  }
}

}  // namespace

NetworkManagerDialer::NetworkManagerDialer(QDBusConnection bus)
    : NetworkManagerDialer(std::move(bus), Options()) {}

NetworkManagerDialer::NetworkManagerDialer(QDBusConnection bus, Options options)
    : bus_(std::move(bus)), options_(options) {
  nm::RegisterTypes();
}

NetworkManagerDialer::~NetworkManagerDialer() = default;

bool NetworkManagerDialer::ServiceRuns(const QDBusConnection& bus) {
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  return bus.interface()->isServiceRegistered(nm::kService).value();
}

QDBusMessage NetworkManagerDialer::Call(const QString& path, const char* interface,
                                        const char* method, const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(nm::kService, path, interface, method);
  call.setArguments(arguments);
  // Blocks without running the event loop for up to call_timeout_ms, and returns the reply even
  // when it is an error. Each caller chooses whether to raise, skip or fall back.
  return bus_.call(call, QDBus::Block, options_.call_timeout_ms);
}

QVariant NetworkManagerDialer::Property(const QString& path, const char* interface,
                                        const char* name) {
  const QDBusMessage reply =
      Call(path, nm::kPropertiesInterface, "Get", {QString(interface), QString(name)});
  nm::RaiseOnError(reply);
  return reply.arguments().value(0).value<QDBusVariant>().variant();
}

Settings NetworkManagerDialer::SettingsOf(const QString& path) {
  const QDBusMessage reply = Call(path, nm::kConnectionInterface, "GetSettings");
  nm::RaiseOnError(reply);
  return FromArgument<Settings>(reply.arguments().value(0));
}

std::vector<NetworkManagerDialer::Profile> NetworkManagerDialer::Profiles() {
  const QDBusMessage reply = Call(nm::kSettingsPath, nm::kSettingsInterface, "ListConnections");
  nm::RaiseOnError(reply);
  std::vector<Profile> profiles;
  // This costs one GetSettings request per listed profile on every call. The order is the
  // service's list order, which EntryName indexes.
  for (const QDBusObjectPath& path :
       FromArgument<QList<QDBusObjectPath>>(reply.arguments().value(0))) {
    const QDBusMessage settings_reply = Call(path.path(), nm::kConnectionInterface, "GetSettings");
    // A profile this user may not read is not an entry for this user.
    if (settings_reply.type() == QDBusMessage::ErrorMessage) continue;
    const Settings settings = FromArgument<Settings>(settings_reply.arguments().value(0));
    if (!IsDialUp(settings)) continue;
    profiles.push_back({path.path(), settings.value("connection").value("id").toString()});
  }
  return profiles;
}

std::optional<NetworkManagerDialer::Profile> NetworkManagerDialer::CurrentProfile() {
  const QString name = Q(CurrentEntry());
  for (const Profile& profile : Profiles()) {
    if (profile.id == name) return profile;
  }
  return std::nullopt;
}

std::vector<NetworkManagerDialer::Active> NetworkManagerDialer::ActiveDialUps() {
  std::set<QString> dial_ups;
  for (const Profile& profile : Profiles()) dial_ups.insert(profile.path);
  std::vector<Active> actives;
  const auto paths = FromArgument<QList<QDBusObjectPath>>(
      Property(nm::kManagerPath, nm::kManagerInterface, "ActiveConnections"));
  for (const QDBusObjectPath& path : paths) {
    try {
      const QString profile =
          FromArgument<QDBusObjectPath>(Property(path.path(), nm::kActiveInterface, "Connection"))
              .path();
      if (dial_ups.count(profile) == 0) continue;
      const unsigned state = Property(path.path(), nm::kActiveInterface, "State").toUInt();
      // Deactivated connections are left out, so to Rescan a connection that reaches that state
      // looks ended.
      if (state == nm::kDeactivated) continue;
      actives.push_back(
          {path.path(), Property(path.path(), nm::kActiveInterface, "Id").toString(), state});
    } catch (const RunTimeError&) {
      // Gone between the list and the question: no longer active.
    }
  }
  return actives;
}

std::optional<unsigned> NetworkManagerDialer::ActiveState(const QString& active_path) {
  const QDBusMessage reply = Call(active_path, nm::kPropertiesInterface, "Get",
                                  {QString(nm::kActiveInterface), QString("State")});
  // Unlike Property this never raises: a vanished active connection reads as nothing, which Dial
  // treats as a failure.
  if (reply.type() == QDBusMessage::ErrorMessage) return std::nullopt;
  return reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

void NetworkManagerDialer::SetNotificationsEnabled(bool enabled) {
  if (enabled == notifications_) return;
  notifications_ = enabled;
  const char* slot = SLOT(OnServiceSignal(QDBusMessage));
  // Active connections come and go (manager properties) and change state
  // (their own signal and properties); any of these rescans.
  const std::pair<const char*, const char*> watched[] = {
      {nm::kActiveInterface, "StateChanged"},          {nm::kActiveInterface, "PropertiesChanged"},
      {nm::kPropertiesInterface, "PropertiesChanged"}, {nm::kManagerInterface, "PropertiesChanged"},
      {nm::kManagerInterface, "StateChanged"},
  };
  for (const auto& [interface, name] : watched) {
    if (enabled) {
      bus_.connect(nm::kService, QString(), interface, name, this, slot);
    } else {
      bus_.disconnect(nm::kService, QString(), interface, name, this, slot);
    }
  }
  tracked_.clear();
  if (!enabled) return;
  // What is active already is the starting point, not news.
  for (const Active& active : ActiveDialUps()) {
    // Connections already activated are marked connected, so their later end reports a disconnect.
    // No event is sent for any of them now.
    tracked_[active.path] = {active.id, active.state, active.state == nm::kActivated};
  }
}

void NetworkManagerDialer::OnServiceSignal(const QDBusMessage& message) {
  if (message.interface() == nm::kActiveInterface && message.member() == "StateChanged" &&
      message.arguments().size() >= 2) {
    // The second argument of StateChanged is the reason. It is kept by object path until
    // NotifyEnded reads it, and every signal leads to a full rescan.
    reasons_[message.path()] = message.arguments().at(1).toUInt();
  }
  Rescan();
}

void NetworkManagerDialer::Rescan() {
  if (!notifications_ || events_ == nullptr) return;
  // A handler or a nested event loop (Dial's Wait) can deliver another signal while a scan runs.
  // Instead of scanning inside it, the outer loop runs once more after it finishes.
  if (scanning_) {
    scan_again_ = true;
    return;
  }
  scanning_ = true;
  do {
    scan_again_ = false;
    std::vector<Active> now;
    try {
      now = ActiveDialUps();
    } catch (const RunTimeError&) {
      break;  // the service is gone; its return brings the next signal
    }
    std::map<QString, Tracked> next;
    std::vector<Active> changed;
    for (const Active& active : now) {
      auto previous = tracked_.find(active.path);
      // was_connected is sticky once set. Example: a path seen as activating and then as activated
      // counts as changed and is marked connected, so OnConnect fires; when it later vanishes,
      // NotifyEnded reports a disconnect rather than an error.
      const bool was_connected = previous != tracked_.end() && previous->second.was_connected;
      next[active.path] = {active.id, active.state,
                           was_connected || active.state == nm::kActivated};
      if (previous == tracked_.end() || previous->second.state != active.state) {
        changed.push_back(active);
      }
    }
    std::vector<std::pair<QString, Tracked>> ended;
    for (const auto& [path, tracked] : tracked_) {
      // Paths tracked before but absent now have ended, including those that became deactivated.
      if (next.count(path) == 0) ended.emplace_back(path, tracked);
    }
    // Settle the record first: the handlers may call back into the dialer.
    tracked_ = std::move(next);
    // Changes go out in the service's list order before any ends, which go out in path order.
    for (const Active& active : changed) Notify(active);
    for (const auto& [path, tracked] : ended) NotifyEnded(path, tracked);
  } while (scan_again_);
  scanning_ = false;
}

void NetworkManagerDialer::Notify(const Active& active) {
  // Only the activating, activated and deactivating states produce an event; the status code
  // passed on is the service's own state number.
  switch (active.state) {
    case nm::kActivating:
      events_->OnStatus(static_cast<std::int32_t>(active.state),
                        "Connecting to " + active.id.toStdString() + "...");
      break;
    case nm::kActivated:
      events_->OnConnect();
      break;
    case nm::kDeactivating:
      events_->OnStatus(static_cast<std::int32_t>(active.state),
                        "Disconnecting from " + active.id.toStdString() + "...");
      break;
    default:
      break;
  }
}

void NetworkManagerDialer::NotifyEnded(const QString& path, const Tracked& tracked) {
  // A missing reason counts as unknown. Both the reason and the hang-up mark are consumed, so a
  // reused path starts clean.
  const unsigned reason = reasons_.count(path) ? reasons_[path] : nm::kReasonUnknown;
  const bool hung_up_here = hung_up_.erase(path) > 0;
  reasons_.erase(path);
  // A disconnect wins whenever the link had been up, was hung up from here or was ended by the
  // user. Otherwise the two timeout reasons give a timeout and anything else an error. Example: an
  // attempt that never activated and ended with kReasonConnectTimeout, not hung up here, reports
  // OnTimeout.
  if (tracked.was_connected || hung_up_here || reason == nm::kReasonUserDisconnected) {
    events_->OnDisconnect();
  } else if (reason == nm::kReasonConnectTimeout || reason == nm::kReasonServiceStartTimeout) {
    events_->OnTimeout();
  } else {
    events_->OnError(static_cast<std::int32_t>(reason), ReasonText(reason));
  }
}

bool NetworkManagerDialer::IsConnected() {
  for (const Active& active : ActiveDialUps()) {
    if (active.state == nm::kActivated) return true;
  }
  return false;
}

std::int32_t NetworkManagerDialer::ConnectionState() {
  const std::vector<Active> actives = ActiveDialUps();
  // With no active dial-up the result is kDialerIdle. Otherwise an activated one's state wins, or
  // else the first connection's state, such as activating.
  if (actives.empty()) return kDialerIdle;
  for (const Active& active : actives) {
    if (active.state == nm::kActivated) return static_cast<std::int32_t>(active.state);
  }
  return static_cast<std::int32_t>(actives.front().state);
}

std::int32_t NetworkManagerDialer::EntryCount() {
  return static_cast<std::int32_t>(Profiles().size());
}

std::string NetworkManagerDialer::EntryName(std::int32_t index) {
  const std::vector<Profile> profiles = Profiles();
  // With three profiles, indexes 0 to 2 are valid and 3 raises kErrInvalidArgument.
  if (index < 0 || static_cast<std::size_t>(index) >= profiles.size()) Raise(kErrInvalidArgument);
  return profiles[static_cast<std::size_t>(index)].id.toStdString();
}

std::string NetworkManagerDialer::CurrentEntry() {
  if (current_) return *current_;
  // Until an entry is chosen, the connected one is current.
  const std::vector<Active> actives = ActiveDialUps();
  // The fallback is the first active dial-up in any state but deactivated, so an attempt still
  // setting up counts too. With none, the name is empty.
  return actives.empty() ? std::string() : actives.front().id.toStdString();
}

// The name is not checked against the profiles: an unknown name makes reads return empty, writes
// raise and Dial return kDialNoSuchEntry.
void NetworkManagerDialer::SetCurrentEntry(const std::string& name) { current_ = name; }

std::string NetworkManagerDialer::ReadDetail(Detail detail) {
  const std::optional<Profile> profile = CurrentProfile();
  // An unknown entry reads as an empty value rather than an error.
  if (!profile) return {};
  const Settings settings = SettingsOf(profile->path);
  const QString setting = DetailSetting(settings);
  const bool has_number = setting == "gsm" || setting == "cdma";
  switch (detail) {
    case Detail::kDomain:
      return UserData(settings).value(kDomainKey).toStdString();
    case Detail::kPhoneNumber:
      // Profiles whose section has no number field, such as PPPoE, keep the number in user data
      // under kPhoneNumberKey.
      if (!has_number) return UserData(settings).value(kPhoneNumberKey).toStdString();
      return settings.value(setting).value("number").toString().toStdString();
    case Detail::kUserName:
      return settings.value(setting).value("username").toString().toStdString();
    case Detail::kPassword: {
      const QDBusMessage reply =
          Call(profile->path, nm::kConnectionInterface, "GetSecrets", {setting});
      // Without the right to read secrets the box starts empty and the user
      // types the password.
      if (reply.type() == QDBusMessage::ErrorMessage) return {};
      const Settings secrets = FromArgument<Settings>(reply.arguments().value(0));
      return secrets.value(setting).value("password").toString().toStdString();
    }
  }
  return {};
}

void NetworkManagerDialer::WriteDetail(Detail detail, const std::string& value) {
  const std::optional<Profile> profile = CurrentProfile();
  if (!profile) {
    throw RunTimeError(kErrDialerNoSuchEntry,
                       "There is no dial-up entry named \"" + CurrentEntry() + "\".");
  }
  // An update replaces the whole profile, so it carries everything the
  // profile holds, its secrets included.
  Settings settings = SettingsOf(profile->path);
  const QString setting = DetailSetting(settings);
  // If the secrets cannot be read, the update is sent with the settings as they came.
  const QDBusMessage secrets_reply =
      Call(profile->path, nm::kConnectionInterface, "GetSecrets", {setting});
  if (secrets_reply.type() != QDBusMessage::ErrorMessage) {
    const Settings secrets = FromArgument<Settings>(secrets_reply.arguments().value(0));
    const QVariantMap kept = secrets.value(setting);
    for (auto it = kept.begin(); it != kept.end(); ++it) settings[setting][it.key()] = it.value();
  }
  const bool has_number = setting == "gsm" || setting == "cdma";
  // Replaces only the given key in user data; the map's other keys survive the update.
  auto set_user_data = [&](const char* key) {
    // Read on its own: the list inside `settings` is sent back untouched.
    StringMap data = UserData(SettingsOf(profile->path));
    data[key] = Q(value);
    settings["user"]["data"] = QVariant::fromValue(data);
  };
  switch (detail) {
    case Detail::kDomain:
      set_user_data(kDomainKey);
      break;
    case Detail::kPhoneNumber:
      if (has_number) {
        settings[setting]["number"] = Q(value);
      } else {
        set_user_data(kPhoneNumberKey);
      }
      break;
    case Detail::kUserName:
      settings[setting]["username"] = Q(value);
      break;
    case Detail::kPassword:
      settings[setting]["password"] = Q(value);
      break;
  }
  nm::RaiseOnError(
      Call(profile->path, nm::kConnectionInterface, "Update", {QVariant::fromValue(settings)}));
}

std::int32_t NetworkManagerDialer::Dial() {
  const std::optional<Profile> profile = CurrentProfile();
  if (!profile) return kDialNoSuchEntry;
  // Any dial-up still activating, not only the current one, blocks a new dial.
  for (const Active& active : ActiveDialUps()) {
    if (active.state == nm::kActivating) {
      throw RunTimeError(kErrDialerBusy, "The dial-up service is still setting up " +
                                             active.id.toStdString() + ".");
    }
  }
  // The service is asked to activate the profile with "/" for the other two object paths; a
  // refusal returns kDialRefused rather than raising.
  const QDBusMessage reply =
      Call(nm::kManagerPath, nm::kManagerInterface, "ActivateConnection",
           {QVariant::fromValue(QDBusObjectPath(profile->path)),
            QVariant::fromValue(QDBusObjectPath("/")), QVariant::fromValue(QDBusObjectPath("/"))});
  if (reply.type() == QDBusMessage::ErrorMessage) return kDialRefused;
  const QString active_path = FromArgument<QDBusObjectPath>(reply.arguments().value(0)).path();
  // An asynchronous dial returns 0 once the service has accepted the request; notifications report
  // the rest.
  if (asynchronous_) return 0;

  QElapsedTimer waited;
  waited.start();
  for (;;) {
    // The state is polled every kDialPollMs; with the default 90000 ms limit, that is about 1800
    // looks.
    const std::optional<unsigned> state = ActiveState(active_path);
    if (state == nm::kActivated) return 0;
    // A state that cannot be read, or that has reached deactivating or beyond, means failure. The
    // comparison relies on the service's state numbers rising toward deactivated.
    if (!state || *state >= nm::kDeactivating) {
      SettleNotifications(active_path);
      return kDialFailed;
    }
    if (waited.elapsed() >= options_.dial_limit_ms) {
      hung_up_.insert(active_path);
      Call(nm::kManagerPath, nm::kManagerInterface, "DeactivateConnection",
           {QVariant::fromValue(QDBusObjectPath(active_path))});
      hung_up_.erase(active_path);
      // Dropping the record means the later disappearance produces no second event. The timeout is
      // reported once, here, and only when notifications are on.
      tracked_.erase(active_path);
      if (notifications_ && events_ != nullptr) events_->OnTimeout();
      return kDialTimedOut;
    }
    // The service's signals, and the user's clicks, are handled meanwhile.
    Wait(kDialPollMs);
  }
}

void NetworkManagerDialer::HangUp() {
  for (const Active& active : ActiveDialUps()) {
    // The mark is set before deactivation, so NotifyEnded reports a disconnect even for an attempt
    // that never connected. Every active dial-up is hung up, not just the current entry, and the
    // replies are ignored.
    hung_up_.insert(active.path);
    Call(nm::kManagerPath, nm::kManagerInterface, "DeactivateConnection",
         {QVariant::fromValue(QDBusObjectPath(active.path))});
  }
}

void NetworkManagerDialer::SettleNotifications(const QString& active_path) {
  if (!notifications_ || events_ == nullptr) return;
  // The failure's reason travels as a signal that can trail the state we
  // just read; the window must see it before the dial's own result.
  constexpr int kSettleLimitMs = 2000;
  QElapsedTimer waited;
  waited.start();
  // The wait ends once Rescan has removed the path from tracked_, which means NotifyEnded has run
  // for it, or after 2000 ms.
  while (tracked_.count(active_path) > 0 && waited.elapsed() < kSettleLimitMs) {
    Wait(kDialPollMs);
  }
}

void NetworkManagerDialer::Wait(int ms) {
  // A nested event loop that a single-shot timer quits, so D-Bus signals, timers and user input
  // are handled during the wait. This is how OnServiceSignal and Rescan can run in the middle of
  // Dial.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace kv
