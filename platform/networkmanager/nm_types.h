#ifndef KV_PLATFORM_NETWORKMANAGER_NM_TYPES_H_
#define KV_PLATFORM_NETWORKMANAGER_NM_TYPES_H_

#include <QMap>
#include <QString>
#include <QVariantMap>

namespace kv::nm {

inline constexpr char kService[] = "org.freedesktop.NetworkManager";
inline constexpr char kManagerPath[] = "/org/freedesktop/NetworkManager";
inline constexpr char kManagerInterface[] = "org.freedesktop.NetworkManager";
inline constexpr char kSettingsPath[] = "/org/freedesktop/NetworkManager/Settings";
inline constexpr char kSettingsInterface[] = "org.freedesktop.NetworkManager.Settings";
inline constexpr char kConnectionInterface[] = "org.freedesktop.NetworkManager.Settings.Connection";
inline constexpr char kActiveInterface[] = "org.freedesktop.NetworkManager.Connection.Active";
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// A connection profile's settings: setting name -> key -> value.
using Settings = QMap<QString, QVariantMap>;
// The profile's user data ("user" setting, key "data").
using StringMap = QMap<QString, QString>;

// States of an active connection.
enum ActiveState : unsigned {
  kActivating = 1,
  kActivated = 2,
  kDeactivating = 3,
  kDeactivated = 4,
};

// Why an active connection changed state (the reasons the window tells
// apart).
enum StateReason : unsigned {
  kReasonUnknown = 0,
  kReasonUserDisconnected = 2,
  kReasonConnectTimeout = 6,
  kReasonServiceStartTimeout = 7,
};

// Makes the two map types known to the D-Bus marshaller; safe to repeat.
void RegisterTypes();

}  // namespace kv::nm

#endif  // KV_PLATFORM_NETWORKMANAGER_NM_TYPES_H_
