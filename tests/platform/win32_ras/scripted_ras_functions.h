/*
 * A dial-up service for tests that answers from script fields set by the test and records what the
 * dialer under test asked in public record fields. Calls first check the dwSize their structure
 * claims and log a size fault on a mismatch before returning ERROR_INVALID_SIZE. A successful Dial
 * registers a connection under the mutex and starts a reporter thread that walks a copy of
 * dial_reports, updating that connection and calling the dialer's notifier once per report. HangUp
 * marks the connection so the thread stops at its next report. JoinReporter has to run before
 * anything the notifier reaches is destroyed.
 */
#ifndef KV_TESTS_PLATFORM_WIN32_RAS_SCRIPTED_RAS_FUNCTIONS_H_
#define KV_TESTS_PLATFORM_WIN32_RAS_SCRIPTED_RAS_FUNCTIONS_H_

// A dial-up service that answers from a script, checks the structure sizes
// it is handed as the real one does, and reports a dial's progress from a
// thread of its own.
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32_ras/ras_functions.h"

namespace kv {

class ScriptedRasFunctions : public RasFunctions {
 public:
  // One stored entry: its password is handed out only while has_password is set, and a type of
  // RASET_Vpn makes GetEntryProperties report the device type as VPN.
  struct Entry {
    std::wstring name;
    std::wstring phonebook;
    std::wstring user;
    std::wstring password;
    bool has_password = false;
    std::wstring domain;
    std::wstring phone;
    DWORD type = RASET_Phone;
  };
  // One progress step: the reporter thread writes state and error into the connection, then passes
  // both to the notifier.
  struct Report {
    RASCONNSTATE state;
    DWORD error = 0;
  };
  // A hung-up connection is left out of EnumConnections but still answers GetConnectStatus until
  // polls_until_gone runs out.
  struct Connection {
    std::wstring entry;
    RASCONNSTATE state = RASCS_OpenPort;
    std::wstring device_type = L"modem";
    DWORD error = 0;
    bool hung_up = false;
    // Status questions after the hang-up before the handle is dead; -1:
    // never.
    int polls_until_gone = 0;
  };

  // Bytes a stored entry carries after the fixed structure (device
  // settings): handed back on a write exactly as read.
  static constexpr DWORD kEntryTail = 48;

  ~ScriptedRasFunctions() override { JoinReporter(); }

  // --- the script ---
  std::vector<Entry> entries;
  // When nonzero, both enumerations return this code before any size check.
  DWORD enum_result = 0;
  DWORD status_result = 0;
  DWORD get_params_result = 0;
  DWORD set_params_result = 0;
  DWORD dial_result = 0;
  // Applies only when dial_result is nonzero: a failed dial then still hands back a handle, which
  // stays in connections until it is hung up or dropped.
  bool dial_gives_handle_on_failure = true;
  std::vector<Report> dial_reports;
  // Copied into a connection's polls_until_gone at hang-up; 0 makes the next status question
  // remove it, and -1 keeps it answering for good.
  int polls_until_gone_after_hang_up = 0;
  std::map<UINT, std::wstring> error_texts;

  // --- what was asked ---
  std::vector<std::string> size_faults;
  // Every handle passed to HangUp, in call order, including handles the service does not know.
  std::vector<HRASCONN> hung_up;
  int dials = 0;
  RASDIALPARAMSW last_dial{};
  std::wstring last_dial_phonebook;
  std::vector<BOOL> remove_password_flags;
  DWORD last_set_properties_bytes = 0;
  // Cleared by any SetEntryProperties write that is too short for the tail or alters a tail byte;
  // nothing sets it back.
  bool tail_kept = true;
  // Written from inside the reporter thread and read from the test thread, hence atomic.
  std::atomic<DWORD> reporter_thread{0};

  // Guards connections only, the one field the reporter thread shares; the other script and record
  // fields are used without it.
  std::mutex lock;
  std::map<HRASCONN, Connection> connections;

  HRASCONN AddConnection(const std::wstring& entry, RASCONNSTATE state,
                         const std::wstring& device_type = L"modem") {
    std::lock_guard<std::mutex> guard(lock);
    const HRASCONN handle = NextHandle();
    connections[handle] = {entry, state, device_type};
    return handle;
  }
  // operator[] creates a default connection when the handle is unknown, so this can add a handle
  // as well as change one.
  void SetState(HRASCONN handle, RASCONNSTATE state) {
    std::lock_guard<std::mutex> guard(lock);
    connections[handle].state = state;
  }
  void Drop(HRASCONN handle) {
    std::lock_guard<std::mutex> guard(lock);
    connections.erase(handle);
  }
  bool Alive(HRASCONN handle) {
    std::lock_guard<std::mutex> guard(lock);
    return connections.count(handle) > 0;
  }
  Entry* Find(const wchar_t* name) {
    for (Entry& entry : entries) {
      if (entry.name == name) return &entry;
    }
    return nullptr;
  }
  // Blocks until the reporter has delivered all its reports or has found its connection hung up or
  // gone.
  void JoinReporter() {
    if (reporter_.joinable()) reporter_.join();
  }

  // Two-call protocol: a buffer shorter than one RASENTRYNAMEW per entry gets
  // ERROR_BUFFER_TOO_SMALL with the needed bytes and count, e.g. three entries need three
  // structures. Only the first element's dwSize is checked, and with no entries any buffer
  // succeeds.
  DWORD EnumEntries(RASENTRYNAMEW* list, DWORD* bytes, DWORD* count) override {
    if (enum_result != 0) return enum_result;
    if (list == nullptr || list[0].dwSize != sizeof(RASENTRYNAMEW)) {
      size_faults.push_back("entry names");
      return ERROR_INVALID_SIZE;
    }
    const DWORD needed = static_cast<DWORD>(entries.size() * sizeof(RASENTRYNAMEW));
    if (*bytes < needed) {
      *bytes = needed;
      *count = static_cast<DWORD>(entries.size());
      return ERROR_BUFFER_TOO_SMALL;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::wcscpy(list[i].szEntryName, entries[i].name.c_str());
      std::wcscpy(list[i].szPhonebookPath, entries[i].phonebook.c_str());
      list[i].dwFlags = REN_User;
    }
    *bytes = needed;
    *count = static_cast<DWORD>(entries.size());
    return 0;
  }

  DWORD EnumConnections(RASCONNW* list, DWORD* bytes, DWORD* count) override {
    if (enum_result != 0) return enum_result;
    if (list == nullptr || list[0].dwSize != sizeof(RASCONNW)) {
      size_faults.push_back("connections");
      return ERROR_INVALID_SIZE;
    }
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::pair<HRASCONN, Connection>> open;
    // Copies are taken under the lock so the reporter thread cannot change a state mid-copy;
    // hung-up handles are skipped.
    for (const auto& [handle, connection] : connections) {
      if (!connection.hung_up) open.emplace_back(handle, connection);
    }
    const DWORD needed = static_cast<DWORD>(open.size() * sizeof(RASCONNW));
    *count = static_cast<DWORD>(open.size());
    if (*bytes < needed) {
      *bytes = needed;
      return ERROR_BUFFER_TOO_SMALL;
    }
    for (std::size_t i = 0; i < open.size(); ++i) {
      list[i].hrasconn = open[i].first;
      std::wcscpy(list[i].szEntryName, open[i].second.entry.c_str());
      std::wcscpy(list[i].szDeviceType, open[i].second.device_type.c_str());
    }
    *bytes = needed;
    return 0;
  }

  DWORD GetConnectStatus(HRASCONN handle, RASCONNSTATUSW* status) override {
    // The size check comes before status_result, so a wrong size is logged even when a failure is
    // scripted.
    if (status->dwSize != sizeof(RASCONNSTATUSW)) {
      size_faults.push_back("status");
      return ERROR_INVALID_SIZE;
    }
    if (status_result != 0) return status_result;
    std::lock_guard<std::mutex> guard(lock);
    auto it = connections.find(handle);
    if (it == connections.end()) return ERROR_INVALID_HANDLE;
    Connection& connection = it->second;
    // With polls_until_gone at 2, two questions still get the last state, and the third erases the
    // connection and answers ERROR_INVALID_HANDLE; a negative count is never decremented.
    if (connection.hung_up) {
      if (connection.polls_until_gone == 0) {
        connections.erase(it);
        return ERROR_INVALID_HANDLE;
      }
      if (connection.polls_until_gone > 0) --connection.polls_until_gone;
    }
    status->rasconnstate = connection.state;
    status->dwError = connection.error;
    return 0;
  }

  DWORD GetEntryDialParams(const wchar_t*, RASDIALPARAMSW* params, BOOL* has_password) override {
    if (params->dwSize != sizeof(RASDIALPARAMSW)) {
      size_faults.push_back("dial params");
      return ERROR_INVALID_SIZE;
    }
    if (get_params_result != 0) return get_params_result;
    Entry* entry = Find(params->szEntryName);
    if (entry == nullptr) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    std::wcscpy(params->szUserName, entry->user.c_str());
    // An entry without has_password yields an empty password, whatever text is stored.
    std::wcscpy(params->szPassword, entry->has_password ? entry->password.c_str() : L"");
    std::wcscpy(params->szDomain, entry->domain.c_str());
    *has_password = entry->has_password ? TRUE : FALSE;
    return 0;
  }

  // Stores as the real service does: an empty user name or domain leaves
  // the stored one; the password is removed on request.
  DWORD SetEntryDialParams(const wchar_t*, RASDIALPARAMSW* params, BOOL remove_password) override {
    if (params->dwSize != sizeof(RASDIALPARAMSW)) {
      size_faults.push_back("dial params");
      return ERROR_INVALID_SIZE;
    }
    // Recorded before the scripted failure, so the flag is logged even for a call that fails.
    remove_password_flags.push_back(remove_password);
    if (set_params_result != 0) return set_params_result;
    Entry* entry = Find(params->szEntryName);
    if (entry == nullptr) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    if (params->szUserName[0] != L'\0') {
      entry->user = params->szUserName;
      if (remove_password) {
        entry->password.clear();
        entry->has_password = false;
      } else {
        entry->password = params->szPassword;
        entry->has_password = true;
      }
    }
    if (params->szDomain[0] != L'\0') entry->domain = params->szDomain;
    return 0;
  }

  // A null buffer or one smaller than RASENTRYW plus the tail gets the needed size before dwSize
  // is looked at, which lets a caller ask for the size with no buffer. The tail is then filled
  // with a byte pattern that SetEntryProperties checks on the way back.
  DWORD GetEntryProperties(const wchar_t*, const wchar_t* name, RASENTRYW* entry,
                           DWORD* bytes) override {
    Entry* stored = Find(name);
    if (stored == nullptr) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    const DWORD needed = sizeof(RASENTRYW) + kEntryTail;
    if (entry == nullptr || *bytes < needed) {
      *bytes = needed;
      return ERROR_BUFFER_TOO_SMALL;
    }
    if (entry->dwSize != sizeof(RASENTRYW)) {
      size_faults.push_back("entry");
      return ERROR_INVALID_SIZE;
    }
    std::wcscpy(entry->szLocalPhoneNumber, stored->phone.c_str());
    entry->dwType = stored->type;
    std::wcscpy(entry->szDeviceType, stored->type == RASET_Vpn ? L"VPN" : L"modem");
    unsigned char* tail = reinterpret_cast<unsigned char*>(entry) + sizeof(RASENTRYW);
    for (DWORD i = 0; i < kEntryTail; ++i) tail[i] = static_cast<unsigned char>(0xA0 + i);
    *bytes = needed;
    return 0;
  }

  DWORD SetEntryProperties(const wchar_t*, const wchar_t* name, RASENTRYW* entry,
                           DWORD bytes) override {
    if (entry->dwSize != sizeof(RASENTRYW)) {
      size_faults.push_back("entry");
      return ERROR_INVALID_SIZE;
    }
    last_set_properties_bytes = bytes;
    // Written back from the buffer the caller sends; the tail is checked even when the entry is
    // unknown, and of the fields only the phone number is stored.
    if (bytes >= sizeof(RASENTRYW) + kEntryTail) {
      const unsigned char* tail = reinterpret_cast<unsigned char*>(entry) + sizeof(RASENTRYW);
      for (DWORD i = 0; i < kEntryTail; ++i) {
        if (tail[i] != static_cast<unsigned char>(0xA0 + i)) tail_kept = false;
      }
    } else {
      tail_kept = false;
    }
    Entry* stored = Find(name);
    if (stored == nullptr) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    stored->phone = entry->szLocalPhoneNumber;
    return 0;
  }

  DWORD Dial(const wchar_t* phonebook, RASDIALPARAMSW* params, RASDIALFUNC2 notifier,
             HRASCONN* handle) override {
    if (params->dwSize != sizeof(RASDIALPARAMSW)) {
      size_faults.push_back("dial params");
      return ERROR_INVALID_SIZE;
    }
    // Counted and recorded even when the dial is scripted to fail, so tests can inspect the
    // parameters of a refused dial.
    ++dials;
    last_dial = *params;
    last_dial_phonebook = phonebook != nullptr ? phonebook : L"";
    if (dial_result != 0) {
      if (dial_gives_handle_on_failure) *handle = AddConnection(params->szEntryName, RASCS_OpenPort);
      return dial_result;
    }
    *handle = AddConnection(params->szEntryName, RASCS_OpenPort);
    // Assigning to a std::thread that is still joinable would call std::terminate, so the previous
    // dial's reporter must finish before reporter_ is replaced.
    JoinReporter();
    const HRASCONN dialed = *handle;
    const ULONG_PTR callback_id = params->dwCallbackId;
    // The reports are copied, so changes the test makes to dial_reports after Dial do not affect
    // this run; Dial returns 0 at once and the reports arrive from the other thread.
    const std::vector<Report> reports = dial_reports;
    reporter_ = std::thread([this, dialed, callback_id, reports, notifier] {
      reporter_thread = GetCurrentThreadId();
      for (const Report& report : reports) {
        {
          std::lock_guard<std::mutex> guard(lock);
          auto it = connections.find(dialed);
          // A hang-up made during an earlier notification makes the thread stop here, so later
          // reports are never delivered.
          if (it == connections.end() || it->second.hung_up) return;
          it->second.state = report.state;
          it->second.error = report.error;
        }
        // Called after the lock is released, so the notifier can call back into GetConnectStatus
        // or HangUp without deadlocking on the non-recursive mutex.
        notifier(callback_id, 0, dialed, WM_RASDIALEVENT, report.state, report.error, 0);
      }
    });
    return 0;
  }

  DWORD HangUp(HRASCONN handle) override {
    std::lock_guard<std::mutex> guard(lock);
    hung_up.push_back(handle);
    auto it = connections.find(handle);
    if (it == connections.end()) return ERROR_INVALID_HANDLE;
    // The handle stays in connections; only GetConnectStatus, once the polls run out, or Drop
    // removes it.
    it->second.hung_up = true;
    it->second.polls_until_gone = polls_until_gone_after_hang_up;
    return 0;
  }

  DWORD GetErrorString(UINT code, wchar_t* text, DWORD chars) override {
    auto it = error_texts.find(code);
    // Fails unless the text fits with its terminator: the 18-character text for 691 needs chars of
    // at least 19.
    if (it == error_texts.end() || it->second.size() >= chars) return ERROR_INVALID_PARAMETER;
    std::wcscpy(text, it->second.c_str());
    return 0;
  }

 private:
  // Handles are distinct, non-null multiples of 16, counting up from the starting value of
  // next_handle_.
  HRASCONN NextHandle() { return reinterpret_cast<HRASCONN>(++next_handle_ * 16); }

  std::thread reporter_;
  std::uintptr_t next_handle_ = 0x100;
};

}  // namespace kv

#endif  // KV_TESTS_PLATFORM_WIN32_RAS_SCRIPTED_RAS_FUNCTIONS_H_
