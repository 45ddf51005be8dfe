// The dialer over the system's own dial-up service. Under Wine the service
// is a set of stubs: it knows no entries and fails every dial, which is
// exactly what is checked here; what a working service reports is covered
// through the scripted one.
#include "platform/win32_ras/rasapi32_functions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32_ras/ras_dialer.h"
#include "support/error_number.h"

namespace kv {
namespace {

RasDialer::Options Quick() {
  RasDialer::Options options;
  options.dial_limit_ms = 60000;
  options.watch_ms = 20;
  return options;
}

TEST(Rasapi32FunctionsTest, TheSystemsServiceWithNoEntriesLoadsAndFailsADial) {
  Rasapi32Functions ras;
  RasDialer dialer(ras, Quick());
  EXPECT_EQ(dialer.EntryCount(), 0);
  EXPECT_EQ(dialer.ConnectionState(), kDialerIdle);
  EXPECT_FALSE(dialer.IsConnected());
  dialer.SetCurrentEntry("Office");
  EXPECT_EQ(dialer.UserName(), "");
  EXPECT_EQ(dialer.PhoneNumber(), "");
  EXPECT_EQ(ErrorNumberOf([&] { dialer.SetUserName("fleet"); }), kErrDialerNoSuchEntry);
  dialer.SetAsynchronousDial(false);
  EXPECT_EQ(dialer.Dial(), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
  dialer.HangUp();
  EXPECT_EQ(dialer.ConnectionState(), kDialerIdle);
}

DWORD WINAPI IgnoreReport(ULONG_PTR, DWORD, HRASCONN, UINT, RASCONNSTATE, DWORD, DWORD) {
  return 1;
}

TEST(Rasapi32FunctionsTest, TheSystemsDialCallRefusesAnEntryItDoesNotKnow) {
  // Straight to the service, past the dialer's own look-up.
  Rasapi32Functions ras;
  RASDIALPARAMSW params{};
  params.dwSize = sizeof(RASDIALPARAMSW);
  wcscpy(params.szEntryName, L"Office");
  HRASCONN handle = nullptr;
  EXPECT_NE(ras.Dial(nullptr, &params, &IgnoreReport, &handle), 0u);
  if (handle != nullptr) ras.HangUp(handle);
}

TEST(Rasapi32FunctionsTest, AServiceWithoutTheFunctionsIsTheServiceErrorNotACrash) {
  // A system DLL that exists but has none of the functions, and one that
  // does not exist at all.
  for (const wchar_t* dll : {L"version.dll", L"kv-no-such-service.dll"}) {
    SCOPED_TRACE(std::to_string(wcslen(dll)));
    Rasapi32Functions ras(dll);
    RasDialer dialer(ras, Quick());
    EXPECT_EQ(ErrorNumberOf([&] { dialer.EntryCount(); }), kErrDialerService);
    EXPECT_EQ(ErrorNumberOf([&] { dialer.ConnectionState(); }), kErrDialerService);
    EXPECT_EQ(ErrorNumberOf([&] { dialer.SetPassword("x"); }), kErrDialerService);
    dialer.SetCurrentEntry("Office");
    EXPECT_NE(dialer.Dial(), 0);
  }
}

}  // namespace
}  // namespace kv
