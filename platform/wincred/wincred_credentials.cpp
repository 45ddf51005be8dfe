#include "platform/wincred/wincred_credentials.h"

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <memory>
#include <string_view>

#include "platform/win32_common/wide_text.h"

namespace kv {
namespace {

struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

// Overwrites a copy of the secret before its memory goes back.
void Wipe(std::wstring& secret) {
  SecureZeroMemory(secret.data(), secret.size() * sizeof(wchar_t));
}

}  // namespace

std::string WinCredCredentials::TargetFor(const std::string& host) {
  return "KORVANDEL/ftp/" + host;
}

PasswordLookup WinCredCredentials::FtpPassword(const std::string& host, const std::string& user) {
  PasswordLookup lookup;
  if (host.empty()) return lookup;
  const std::wstring target = Widen(TargetFor(host));
  CREDENTIALW* found = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_FOUND) return lookup;
    lookup.status = PasswordLookup::Status::kRefused;
    lookup.message = "The Windows credential store cannot be read (error " +
                     std::to_string(error) + "); the FTP password for " + host +
                     " is kept there as the generic credential " + TargetFor(host) + ".";
    return lookup;
  }
  const std::unique_ptr<CREDENTIALW, CredentialFree> credential(found);
  // A credential made for another account does not hold this user's password.
  if (credential->UserName != nullptr && credential->UserName[0] != L'\0' &&
      Narrow(credential->UserName) != user) {
    return lookup;
  }
  // cmdkey and the credential dialogs store the password as UTF-16.
  std::wstring secret(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                      credential->CredentialBlobSize / sizeof(wchar_t));
  lookup.status = PasswordLookup::Status::kFound;
  lookup.password = Narrow(secret);
  Wipe(secret);
  return lookup;
}

PasswordLookup WinCredCredentials::WebAccount(const std::string& host) {
  PasswordLookup lookup;
  if (host.empty()) return lookup;
  const std::wstring target = Widen(WebTargetFor(host));
  CREDENTIALW* found = nullptr;
  // Any failure to read leaves the server's challenge unanswered, which
  // fails the transfer like any refusal.
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found)) return lookup;
  const std::unique_ptr<CREDENTIALW, CredentialFree> credential(found);
  if (credential->UserName == nullptr || credential->UserName[0] == L'\0') return lookup;
  std::wstring secret(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                      credential->CredentialBlobSize / sizeof(wchar_t));
  lookup.status = PasswordLookup::Status::kFound;
  lookup.user = Narrow(credential->UserName);
  lookup.password = Narrow(secret);
  Wipe(secret);
  return lookup;
}

}  // namespace kv
