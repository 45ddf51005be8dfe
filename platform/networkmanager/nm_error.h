#ifndef KV_PLATFORM_NETWORKMANAGER_NM_ERROR_H_
#define KV_PLATFORM_NETWORKMANAGER_NM_ERROR_H_

#include <QDBusError>
#include <QDBusMessage>

namespace kv::nm {

// Raises the dialer's service error for a failed D-Bus call; the D-Bus
// error's text becomes the description. Returns when `reply` is no error.
void RaiseOnError(const QDBusMessage& reply);
void RaiseOnError(const QDBusError& error);

}  // namespace kv::nm

#endif  // KV_PLATFORM_NETWORKMANAGER_NM_ERROR_H_
