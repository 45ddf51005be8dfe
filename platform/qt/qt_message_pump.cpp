/*
 * Runs the GUI thread's pending events without waiting for new ones.
 */
#include "platform/qt/qt_message_pump.h"

#include <QCoreApplication>

namespace kv {

void QtMessagePump::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace kv
