/*
 * Asks the system whether the machine has an internet connection.
 */
#include "platform/win32_online/win32_internet_connection.h"

#include <windows.h>
#include <wininet.h>

namespace kv {

bool Win32InternetConnection::IsConnected() {
  DWORD description = 0;
  return InternetGetConnectedState(&description, 0) != FALSE;
}

}  // namespace kv
