/*
 * Turns Remote Access Service values into what the dialer shows and returns: a dial state becomes
 * a progress line that may name the entry, a service result becomes Dial's return value, and two
 * tests sort codes into timeouts and an absent service.
 */
#include "platform/win32_ras/ras_translation.h"

namespace kv {

// Several states share one line of text; any state not listed, RASCS_Connected included, falls to
// the default "Connecting to <entry>...".
std::string RasStatusText(RASCONNSTATE state, const std::string& entry) {
  switch (state) {
    case RASCS_OpenPort:
      return "Opening the port...";
    case RASCS_PortOpened:
      return "Port opened.";
    case RASCS_ConnectDevice:
      return "Dialing " + entry + "...";
    case RASCS_DeviceConnected:
    case RASCS_AllDevicesConnected:
      return "The remote computer answered.";
    case RASCS_Authenticate:
    case RASCS_StartAuthentication:
    case RASCS_AuthNotify:
    case RASCS_AuthAck:
      return "Verifying member name and password...";
    case RASCS_AuthRetry:
    case RASCS_ReAuthenticate:
      return "Verifying member name and password again...";
    case RASCS_AuthCallback:
    case RASCS_PrepareForCallback:
    case RASCS_WaitForModemReset:
    case RASCS_WaitForCallback:
    case RASCS_CallbackComplete:
      return "Waiting for the remote computer to call back...";
    case RASCS_AuthChangePassword:
      return "Changing the password...";
    case RASCS_AuthProject:
    case RASCS_AuthLinkSpeed:
      return "Registering your computer on the network...";
    case RASCS_Authenticated:
      return "Member name and password verified.";
    case RASCS_Projected:
      return "Registered on the network.";
    case RASCS_LogonNetwork:
      return "Logging on to the network...";
    case RASCS_Disconnected:
      return "Disconnected";
    default:
      return "Connecting to " + entry + "...";
  }
}

// WAIT_TIMEOUT is a wait result, not a dial-up error, yet counts as a timeout here too.
bool IsRasTimeOut(DWORD code) {
  return code == ERROR_REQUEST_TIMEOUT || code == ERROR_NO_ANSWER || code == WAIT_TIMEOUT;
}

// Zero and any code above 32767 both become 1, so the result is always a positive 16-bit value;
// e.g. 0 gives 1, 40000 gives 1, 678 stays 678.
std::int32_t DialResultFor(DWORD code) {
  if (code == 0 || code > 32767) return 1;
  return static_cast<std::int32_t>(code);
}

// These are the codes Windows returns when a library, or a call within it, is not present.
bool IsRasMissing(DWORD code) {
  return code == ERROR_PROC_NOT_FOUND || code == ERROR_MOD_NOT_FOUND ||
         code == ERROR_CALL_NOT_IMPLEMENTED;
}

}  // namespace kv
