#ifndef KV_PLATFORM_WIN32_RAS_RASAPI32_FUNCTIONS_H_
#define KV_PLATFORM_WIN32_RAS_RASAPI32_FUNCTIONS_H_

#include "platform/win32_ras/ras_functions.h"

namespace kv {

// The system's dial-up service, found at run time: the program must start
// on a machine whose rasapi32.dll is missing or lacks a function (some
// Windows editions, Wine's partial one). A call whose function is missing
// returns ERROR_PROC_NOT_FOUND.
class Rasapi32Functions : public RasFunctions {
 public:
  Rasapi32Functions();
  // The same over another DLL of the system folder (for tests: one that
  // lacks the functions).
  explicit Rasapi32Functions(const wchar_t* system_dll);
  ~Rasapi32Functions() override;
  Rasapi32Functions(const Rasapi32Functions&) = delete;
  Rasapi32Functions& operator=(const Rasapi32Functions&) = delete;

  DWORD EnumEntries(RASENTRYNAMEW* entries, DWORD* bytes, DWORD* count) override;
  DWORD EnumConnections(RASCONNW* connections, DWORD* bytes, DWORD* count) override;
  DWORD GetConnectStatus(HRASCONN connection, RASCONNSTATUSW* status) override;
  DWORD GetEntryDialParams(const wchar_t* phonebook, RASDIALPARAMSW* params,
                           BOOL* has_password) override;
  DWORD SetEntryDialParams(const wchar_t* phonebook, RASDIALPARAMSW* params,
                           BOOL remove_password) override;
  DWORD GetEntryProperties(const wchar_t* phonebook, const wchar_t* entry_name, RASENTRYW* entry,
                           DWORD* bytes) override;
  DWORD SetEntryProperties(const wchar_t* phonebook, const wchar_t* entry_name, RASENTRYW* entry,
                           DWORD bytes) override;
  DWORD Dial(const wchar_t* phonebook, RASDIALPARAMSW* params, RASDIALFUNC2 notifier,
             HRASCONN* connection) override;
  DWORD HangUp(HRASCONN connection) override;
  DWORD GetErrorString(UINT code, wchar_t* text, DWORD chars) override;

 private:
  template <typename Function>
  Function Find(const char* name) const;

  HMODULE library_ = nullptr;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_RAS_RASAPI32_FUNCTIONS_H_
