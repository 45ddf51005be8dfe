// Stores a generic credential in the user's Credential Manager, as
//   cmdkey /generic:TARGET /user:USER /pass:PASSWORD
// does on Windows: Wine has no cmdkey, and the demo and the benches under
// Wine need the FTP password where KORVANDEL.exe looks for it.
//   kv_store_credential TARGET USER PASSWORD
// Exit status 0 when stored, 1 when the store refused, 2 on a usage error.
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: kv_store_credential TARGET USER PASSWORD\n", stderr);
    return 2;
  }
  std::wstring target = argv[1];
  std::wstring user = argv[2];
  std::wstring password = argv[3];
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlob = reinterpret_cast<BYTE*>(password.data());
  credential.CredentialBlobSize = static_cast<DWORD>(password.size() * sizeof(wchar_t));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  const bool stored = CredWriteW(&credential, 0) != FALSE;
  SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
  if (!stored) {
    std::fprintf(stderr, "the credential store refused: error %lu\n", GetLastError());
    return 1;
  }
  return 0;
}
