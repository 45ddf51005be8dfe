/*
 * Asks the network service over D-Bus for the manager's State property and compares it with the
 * full-connectivity value. A missing bus, a failed call or an empty reply gives nothing rather
 * than an answer.
 */
#include "platform/networkmanager/nm_online.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "platform/networkmanager/nm_types.h"

namespace kv {

namespace {
// The service's global state when it has full connectivity.
constexpr unsigned kConnectedGlobal = 70;
constexpr int kQueryTimeoutMs = 2000;
}  // namespace

std::optional<bool> NetworkManagerReportsOnline(const QDBusConnection& bus) {
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(nm::kService, nm::kManagerPath,
                                                     nm::kPropertiesInterface, "Get");
  call << QString(nm::kManagerInterface) << QString("State");
  // Blocks for at most two seconds; a timeout comes back as an error reply and so gives nothing.
  const QDBusMessage reply = bus.call(call, QDBus::Block, kQueryTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  // Properties.Get wraps the value in a D-Bus variant, which is unwrapped before reading.
  const QVariant state = reply.arguments().front().value<QDBusVariant>().variant();
  return state.toUInt() >= kConnectedGlobal;
}

}  // namespace kv
