// The Credential Manager backend under Wine: credentials written with
// CredWriteW, read back through the backend.

#include "platform/wincred/wincred_credentials.h"

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// A generic credential for the test's own host name, removed afterwards.
class StoredCredential {
 public:
  // Writes a generic credential. The blob is the password's UTF-16 bytes without a terminator, so
  // L"s3cret" gives 6 × 2 = 12 bytes. A null user stores a credential with no user name.
  StoredCredential(const std::wstring& target, const wchar_t* user, const std::wstring& password)
      : target_(target) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    // The target points into target_, which lives as long as this object and so outlasts the
    // CredWriteW call.
    credential.TargetName = target_.data();
    credential.UserName = const_cast<wchar_t*>(user);
    credential.CredentialBlob =
        reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()));
    credential.CredentialBlobSize = static_cast<DWORD>(password.size() * sizeof(wchar_t));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    written_ = CredWriteW(&credential, 0) != FALSE;
  }
  // The destructor deletes by target even when the write failed, so a credential left by an
  // earlier run is removed as well.
  ~StoredCredential() { CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0); }
  StoredCredential(const StoredCredential&) = delete;
  StoredCredential& operator=(const StoredCredential&) = delete;
  bool Written() const { return written_; }

 private:
  std::wstring target_;
  bool written_ = false;
};

// The process id in the name keeps test runs apart, giving for example "kv-wincred-1234.test".
std::wstring UniqueHost(const wchar_t* stem) {
  return std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L".test";
}

// Each wchar_t is cut down to a char, which keeps the text only when it is ASCII, as the generated
// host names are.
std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

TEST(WinCredCredentials, TargetNamesTheUpdateHost) {
  EXPECT_EQ(WinCredCredentials::TargetFor("updates.example.com"),
            "KORVANDEL/ftp/updates.example.com");
}

struct LookupCase {
  const char* name;
  const wchar_t* stored_user;  // nullptr: the credential names no user
  std::wstring stored_password;
  std::string asked_user;
  PasswordLookup::Status status;
  std::string password;
};

// Names each table case by its name field in the test output.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class StoredPassword : public ::testing::TestWithParam<LookupCase> {};

TEST_P(StoredPassword, IsFoundForItsHostAndUser) {
  const std::wstring host = UniqueHost(L"kv-wincred");
  StoredCredential stored(L"KORVANDEL/ftp/" + host, GetParam().stored_user,
                          GetParam().stored_password);
  ASSERT_TRUE(stored.Written());
  WinCredCredentials credentials;
  // Only the host part is passed; the backend adds the "KORVANDEL/ftp/" prefix itself, as
  // TargetFor shows.
  const PasswordLookup lookup = credentials.FtpPassword(Narrow(host), GetParam().asked_user);
  EXPECT_EQ(lookup.status, GetParam().status);
  EXPECT_EQ(lookup.password, GetParam().password);
  EXPECT_TRUE(lookup.message.empty());
}

// The user comparison is case-sensitive: "Fleet" does not match "fleet". A credential with no user
// matches any user asked for. The password comes back as UTF-8, so ä becomes C3 A4 and € becomes
// E2 82 AC.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredPassword,
    ::testing::Values(
        LookupCase{"user_matches", L"fleet", L"s3cret", "fleet", PasswordLookup::Status::kFound,
                   "s3cret"},
        LookupCase{"no_user_stored", nullptr, L"s3cret", "fleet", PasswordLookup::Status::kFound,
                   "s3cret"},
        LookupCase{"other_user", L"someone", L"s3cret", "fleet",
                   PasswordLookup::Status::kNotFound, ""},
        LookupCase{"user_differs_in_case", L"Fleet", L"s3cret", "fleet",
                   PasswordLookup::Status::kNotFound, ""},
        LookupCase{"non_ascii_password", L"fleet", L"p\u00e4ss\u20ac", "fleet",
                   PasswordLookup::Status::kFound, "p\xc3\xa4ss\xe2\x82\xac"},
        LookupCase{"empty_password", L"fleet", L"", "fleet", PasswordLookup::Status::kFound,
                   ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The lookup is keyed on the exact host. "not-" plus the host, and an empty host, both find
// nothing.
TEST(WinCredCredentials, NothingStoredForTheHostIsNotFound) {
  const std::wstring host = UniqueHost(L"kv-wincred-other");
  StoredCredential elsewhere(L"KORVANDEL/ftp/" + host, L"fleet", L"s3cret");
  ASSERT_TRUE(elsewhere.Written());
  WinCredCredentials credentials;
  EXPECT_EQ(credentials.FtpPassword("not-" + Narrow(host), "fleet").status,
            PasswordLookup::Status::kNotFound);
  EXPECT_EQ(credentials.FtpPassword("", "fleet").status, PasswordLookup::Status::kNotFound);
  // Another program's credential for the same host is not ours.
  StoredCredential plain(host, L"fleet", L"other");
  ASSERT_TRUE(plain.Written());
  EXPECT_EQ(credentials.FtpPassword(Narrow(host), "fleet").password, "s3cret");
}

// WebAccount reads only "KORVANDEL/web/" targets and needs a stored user. It returns that user
// together with the password.
TEST(WinCredCredentials, WebAccountIsTheHostsWebCredentialWithItsUser) {
  const std::wstring host = UniqueHost(L"kv-wincred-web");
  WinCredCredentials credentials;
  EXPECT_EQ(credentials.WebAccount(Narrow(host)).status, PasswordLookup::Status::kNotFound);
  {
    // The FTP credential is not the web server's account.
    StoredCredential ftp(L"KORVANDEL/ftp/" + host, L"fleet", L"s3cret");
    ASSERT_TRUE(ftp.Written());
    EXPECT_EQ(credentials.WebAccount(Narrow(host)).status, PasswordLookup::Status::kNotFound);
  }
  {
    StoredCredential nameless(L"KORVANDEL/web/" + host, nullptr, L"s3cret");
    ASSERT_TRUE(nameless.Written());
    EXPECT_EQ(credentials.WebAccount(Narrow(host)).status, PasswordLookup::Status::kNotFound)
        << "an account needs its user";
  }
  StoredCredential web(L"KORVANDEL/web/" + host, L"fleet", L"s3cret");
  ASSERT_TRUE(web.Written());
  const PasswordLookup lookup = credentials.WebAccount(Narrow(host));
  EXPECT_EQ(lookup.status, PasswordLookup::Status::kFound);
  EXPECT_EQ(lookup.user + ":" + lookup.password, "fleet:s3cret");
}

}  // namespace
}  // namespace kv
