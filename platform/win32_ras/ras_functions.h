#ifndef KV_PLATFORM_WIN32_RAS_RAS_FUNCTIONS_H_
#define KV_PLATFORM_WIN32_RAS_RAS_FUNCTIONS_H_

#include <windows.h>
// windows.h first: the dial-up headers need its types.
#include <ras.h>
#include <raserror.h>

namespace kv {

// The Remote Access Service calls the dialer makes, one to one, so that the
// dialer's translation can run against a scripted service. Every call
// returns the service's result code (0 for success). A phone-book path may
// be null (the default phone book).
class RasFunctions {
 public:
  virtual ~RasFunctions() = default;

  virtual DWORD EnumEntries(RASENTRYNAMEW* entries, DWORD* bytes, DWORD* count) = 0;
  virtual DWORD EnumConnections(RASCONNW* connections, DWORD* bytes, DWORD* count) = 0;
  virtual DWORD GetConnectStatus(HRASCONN connection, RASCONNSTATUSW* status) = 0;
  virtual DWORD GetEntryDialParams(const wchar_t* phonebook, RASDIALPARAMSW* params,
                                   BOOL* has_password) = 0;
  virtual DWORD SetEntryDialParams(const wchar_t* phonebook, RASDIALPARAMSW* params,
                                   BOOL remove_password) = 0;
  virtual DWORD GetEntryProperties(const wchar_t* phonebook, const wchar_t* entry_name,
                                   RASENTRYW* entry, DWORD* bytes) = 0;
  virtual DWORD SetEntryProperties(const wchar_t* phonebook, const wchar_t* entry_name,
                                   RASENTRYW* entry, DWORD bytes) = 0;
  // Starts a dial and returns; the service reports its progress to
  // `notifier` (with params->dwCallbackId) on a thread of its own.
  virtual DWORD Dial(const wchar_t* phonebook, RASDIALPARAMSW* params, RASDIALFUNC2 notifier,
                     HRASCONN* connection) = 0;
  virtual DWORD HangUp(HRASCONN connection) = 0;
  virtual DWORD GetErrorString(UINT code, wchar_t* text, DWORD chars) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_RAS_RAS_FUNCTIONS_H_
