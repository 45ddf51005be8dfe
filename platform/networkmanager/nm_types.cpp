/*
 * Registers both profile map types with Qt's D-Bus marshaller, so calls can carry them.
 */
#include "platform/networkmanager/nm_types.h"

#include <QDBusMetaType>

namespace kv::nm {

void RegisterTypes() {
  qDBusRegisterMetaType<Settings>();
  qDBusRegisterMetaType<StringMap>();
}

}  // namespace kv::nm
