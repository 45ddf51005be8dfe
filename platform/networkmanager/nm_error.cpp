/*
 * Turns a failed D-Bus call into the dialer's service run-time error. The message overload passes
 * only error replies on to the error overload, which throws.
 */
#include "platform/networkmanager/nm_error.h"

#include "common/run_time_error.h"
#include "platform/dialer.h"

namespace kv::nm {

void RaiseOnError(const QDBusError& error) {
  if (!error.isValid()) return;
  QString text = error.message();
  // An error with no message text is still named by its D-Bus error name.
  if (text.isEmpty()) text = error.name();
  throw RunTimeError(kErrDialerService,
                     "The dial-up service refused the request: " + text.toStdString());
}

void RaiseOnError(const QDBusMessage& reply) {
  if (reply.type() == QDBusMessage::ErrorMessage) RaiseOnError(QDBusError(reply));
}

}  // namespace kv::nm
