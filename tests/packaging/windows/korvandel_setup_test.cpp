// KORVANDEL-setup.exe under Wine: a silent install with settings from the
// command line puts the programs, shortcuts, uninstaller entry and the
// machine's settings in place; the installed KORVANDEL.exe, run by a user
// with no settings of their own, asks a loopback update server and starts
// the client; the silent uninstall takes away what the setup put down and
// leaves the client and its packages.
#include <gtest/gtest.h>

#include "support/brokered_servers.h"
// After the sockets header, which must come before windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/windows/korvandel_exe_runner.h"
#include "support/win32_service_support.h"
#include "support/win32_test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::JsonText;
using testing::ScriptedHttpServer;
using win32test::ReadFileBytes;
using win32test::StartProcess;
using win32test::TempFolder;
using win32test::Utf8;
using win32test::WaitUntil;
using win32test::Wide;

const wchar_t kSettingsKey[] = L"Software\\QVD\\KORVANDEL";
const wchar_t kMachineUpdateKey[] = L"Software\\QVD\\KORVANDEL\\Update";
const wchar_t kServiceName[] = L"KORVANDELUpdate";
const wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVANDEL";

// A path of the Linux build tree as this Windows process sees it.
std::wstring FromUnix(const std::string& path) {
  std::wstring windows = L"Z:" + Wide(path);
  for (wchar_t& c : windows) {
    if (c == L'/') c = L'\\';
  }
  return windows;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &path))) return {};
  std::wstring result = path;
  CoTaskMemFree(path);
  return result;
}

// A text value; below HKEY_LOCAL_MACHINE from the 64-bit view, where the
// setup writes and the programs read.
std::optional<std::wstring> RegText(HKEY root, const std::wstring& key,
                                    const std::wstring& name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> result;
  DWORD size = 0;
  if (RegGetValueW(opened, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) ==
      ERROR_SUCCESS) {
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(opened, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &size) ==
        ERROR_SUCCESS) {
      text.resize(size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      result = text;
    }
  }
  RegCloseKey(opened);
  return result;
}

bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(opened);
  return true;
}

// Removes the machine's settings (64-bit view) with all below them.
void DeleteMachineSettings() {
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\QVD", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                    &parent) != ERROR_SUCCESS) {
    return;
  }
  RegDeleteTreeW(parent, L"KORVANDEL");
  RegCloseKey(parent);
}

// The COFF symbol count of a program file (0 once stripped); nothing when
// the bytes are no program.
std::optional<std::uint32_t> SymbolCount(const std::string& bytes) {
  const auto number = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return std::nullopt;
  const std::size_t header = number(0x3C);
  if (header + 24 > bytes.size() || bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0) {
    return std::nullopt;
  }
  return number(header + 16);
}

struct Shortcut {
  std::wstring target;
  std::wstring description;
};

std::optional<Shortcut> ReadShortcut(const std::wstring& path) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return std::nullopt;
  }
  std::optional<Shortcut> result;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      wchar_t target[MAX_PATH] = {};
      wchar_t description[MAX_PATH] = {};
      link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
      link->GetDescription(description, MAX_PATH);
      result = Shortcut{target, description};
    }
    file->Release();
  }
  link->Release();
  return result;
}

// For its lifetime, the system's icacls.exe is the test's stand-in, which
// records each call, one line each, and ends with `status` when called on a
// command line containing `fail_on` (any, when empty).
class IcaclsStandIn {
 public:
  IcaclsStandIn(const std::string& record, int status, const std::wstring& fail_on = L"") {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    icacls_ = std::wstring(system) + L"\\icacls.exe";
    kept_ = icacls_ + L".kv-kept";
    if (!MoveFileExW(icacls_.c_str(), kept_.c_str(), MOVEFILE_REPLACE_EXISTING) ||
        !CopyFileW(FromUnix(ICACLS_STAND_IN).c_str(), icacls_.c_str(), FALSE)) {
      throw std::runtime_error("cannot put the icacls stand-in in place");
    }
    // Wine runs its own programs in the system folder unless told otherwise.
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0,
                    KEY_SET_VALUE, nullptr, &overrides_, nullptr);
    const wchar_t native[] = L"native";
    RegSetValueExW(overrides_, L"icacls.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(native),
                   sizeof native);
    SetEnvironmentVariableW(L"KV_ICACLS_RECORD", Wide(record).c_str());
    SetEnvironmentVariableW(L"KV_ICACLS_STATUS", std::to_wstring(status).c_str());
    SetEnvironmentVariableW(L"KV_ICACLS_FAIL_ON", fail_on.empty() ? nullptr : fail_on.c_str());
  }
  ~IcaclsStandIn() {
    SetEnvironmentVariableW(L"KV_ICACLS_RECORD", nullptr);
    SetEnvironmentVariableW(L"KV_ICACLS_STATUS", nullptr);
    SetEnvironmentVariableW(L"KV_ICACLS_FAIL_ON", nullptr);
    RegDeleteValueW(overrides_, L"icacls.exe");
    RegCloseKey(overrides_);
    MoveFileExW(kept_.c_str(), icacls_.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  IcaclsStandIn(const IcaclsStandIn&) = delete;
  IcaclsStandIn& operator=(const IcaclsStandIn&) = delete;

 private:
  std::wstring icacls_;
  std::wstring kept_;
  HKEY overrides_ = nullptr;
};

struct Setting {
  const wchar_t* section;
  const wchar_t* name;
  std::wstring value;
};

class KorvandelSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    program_folder_ = KnownFolder(FOLDERID_ProgramFiles) + L"\\KORVANDEL";
    menu_folder_ = KnownFolder(FOLDERID_CommonPrograms) + L"\\KORVANDEL";
    settings_file_ = KnownFolder(FOLDERID_ProgramData) + L"\\KORVANDEL\\KORVANDEL-settings.reg";
    setup_log_ = KnownFolder(FOLDERID_ProgramData) + L"\\KORVANDEL\\KORVANDEL-setup.log";
    ASSERT_EQ(program_folder_, L"C:\\Program Files\\KORVANDEL");
    Clean();
  }
  void TearDown() override {
    Clean();
    CoUninitialize();
  }

  // Nothing of an earlier install, client or settings in the shared prefix.
  void Clean() {
    if (KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) Uninstall();
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    DeleteMachineSettings();
    DeleteFileW(setup_log_.c_str());
    RemoveDirectoryW(fs::path(setup_log_).parent_path().c_str());
    // A client started by the test may still be ending.
    EXPECT_TRUE(WaitUntil([&] {
      std::error_code ignored;
      fs::remove_all(fs::path(program_folder_), ignored);
      return !fs::exists(fs::path(program_folder_));
    }));
  }

  DWORD RunSetup(const std::wstring& arguments) {
    return win32test::RunProcess(FromUnix(KORVANDEL_SETUP), L"KORVANDEL-setup.exe " + arguments);
  }

  // Runs the registered quiet uninstall; it hands over to a copy of itself
  // and returns, so the end is when the entry has gone.
  void Uninstall() {
    const auto command = RegText(HKEY_LOCAL_MACHINE, kUninstallKey, L"QuietUninstallString");
    ASSERT_TRUE(command.has_value());
    PROCESS_INFORMATION p = StartProcess(L"", *command);
    WaitForSingleObject(p.hProcess, 120000);
    DWORD code = 99;
    GetExitCodeProcess(p.hProcess, &code);
    CloseHandle(p.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(WaitUntil([&] { return !KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey); },
                          std::chrono::seconds(120)));
  }

  std::wstring Installed(const std::wstring& name) const { return program_folder_ + L"\\" + name; }

  void ExpectMachineSettings(const std::vector<Setting>& settings, const std::string& when) {
    for (const Setting& s : settings) {
      EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, std::wstring(kSettingsKey) + L"\\" + s.section, s.name),
                s.value)
          << when << ": " << Utf8(s.section) << "\\" << Utf8(s.name);
    }
  }

  std::string SetupLog() const { return ReadFileBytes(Utf8(setup_log_)).value_or(""); }

  std::wstring program_folder_;
  std::wstring menu_folder_;
  std::wstring settings_file_;  // where earlier setups left settings for users to import
  std::wstring setup_log_;
};

TEST_F(KorvandelSetupTest, SilentInstallWithSettingsRunsAndUninstallLeavesTheClient) {
  ScriptedHttpServer server;
  const std::string not_found =
      "{\"head\": " + JsonText("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") + "}";
  server.Route("upd_kv32.upd", not_found);
  server.Route("upd__shell.upd", not_found);
  const std::wstring port = std::to_wstring(std::stoi(server.HostText().substr(10)));
  const std::wstring key =
      L"-----BEGIN PUBLIC KEY-----MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE+/x/y+z"
      L"-----END PUBLIC KEY-----";
  // Both ways of quoting a value with blanks, slashes and quotes in it.
  ASSERT_EQ(RunSetup(L"/S /HOST=127.0.0.1 /HTTPPORT=" + port +
                     L" /FTPPORT=2121 /ftpuser=fleet /FTPTLS=1"
                     L" \"/FTPCAFILE=C:\\certs dir\\fleet ca.pem\" /KEY=\"" + key + L"\""
                     L" /PackageUrl=https://cdn.fleet.example/upd/"
                     L" \"/PACKAGECAFILE=C:\\certs dir\\web ca.pem\""
                     L" /AUTOUPDATE=1 /EMAIL=help@fleet.example"
                     L" /PHONE=\"+1 555 0100 \\\"ext 7\\\"\""),
            0u);

  const std::vector<Setting> settings = {
      {L"General", L"AutoUpdate", L"1"},
      {L"Update", L"ServerHost", L"127.0.0.1"},
      {L"Update", L"HttpPort", port},
      {L"Update", L"FtpPort", L"2121"},
      {L"Update", L"FtpUser", L"fleet"},
      {L"Update", L"FtpRequireTls", L"1"},
      {L"Update", L"FtpCaFile", L"C:\\certs dir\\fleet ca.pem"},
      {L"Update", L"PackageUrl", L"https://cdn.fleet.example/upd/"},
      {L"Update", L"PackageCaFile", L"C:\\certs dir\\web ca.pem"},
      {L"Update", L"PublisherKey", key},
      {L"Support", L"EMail", L"help@fleet.example"},
      {L"Support", L"Telephone", L"+1 555 0100 \"ext 7\""},
  };
  ExpectMachineSettings(settings, "after the install");
  // Nothing the setup was not given: the folder keeps its default.
  EXPECT_FALSE(RegText(HKEY_LOCAL_MACHINE, std::wstring(kSettingsKey) + L"\\General", L"AppPath"));
  // Nothing for one user alone: every user, the installing one too, reads
  // the machine's settings.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
  EXPECT_FALSE(fs::exists(fs::path(settings_file_)));

  // The update service is registered, to start on demand, and trusts what
  // the setup wrote for the machine: the folder and the key.
  const win32test::ScAnswer query = win32test::RunSc(L"query KORVANDELUpdate");
  EXPECT_NE(query.output.find("SERVICE_NAME: KORVANDELUpdate"), std::string::npos)
      << query.output;
  EXPECT_NE(query.output.find("STOPPED"), std::string::npos) << query.output;
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kMachineUpdateKey, L"ProgramFolder"), program_folder_);
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kMachineUpdateKey, L"PublisherKey"), key);

  // The programs as packed (stripped; signed, when the build signs), while
  // the build keeps its full copy for crash analysis.
  const std::wstring programs[] = {L"KORVANDEL.exe", L"KORVANDEL-connect.exe",
                                   L"KORVANDEL-update-service.exe"};
  for (const std::wstring& program : programs) {
    const auto packed = ReadFileBytes(Utf8(FromUnix(PACKED_PROGRAMS) + L"\\" + program));
    ASSERT_TRUE(packed.has_value()) << Utf8(program);
    EXPECT_EQ(ReadFileBytes(Utf8(Installed(program))), packed) << Utf8(program);
    EXPECT_EQ(SymbolCount(*packed), 0u) << Utf8(program) << " is packed with its symbols";
  }
  const auto built = ReadFileBytes(Utf8(FromUnix(BUILT_PROGRAM)));
  ASSERT_TRUE(built.has_value());
  EXPECT_GT(SymbolCount(*built).value_or(0), 0u) << "the build's KORVANDEL.exe lost its symbols";
  EXPECT_TRUE(fs::exists(fs::path(Installed(L"KORVANDEL-uninstall.exe"))));

  struct ExpectedShortcut {
    std::wstring name;
    std::wstring program;
  };
  const ExpectedShortcut shortcuts[] = {{L"KORVANDEL.lnk", L"KORVANDEL.exe"},
                                        {L"Connect and Sign On.lnk", L"KORVANDEL-connect.exe"}};
  for (const ExpectedShortcut& s : shortcuts) {
    const auto shortcut = ReadShortcut(menu_folder_ + L"\\" + s.name);
    ASSERT_TRUE(shortcut.has_value()) << Utf8(s.name);
    EXPECT_EQ(CompareStringOrdinal(shortcut->target.c_str(), -1, Installed(s.program).c_str(), -1,
                                   TRUE),
              CSTR_EQUAL)
        << Utf8(s.name) << " -> " << Utf8(shortcut->target);
  }

  const struct {
    const wchar_t* name;
    std::wstring value;
  } entry[] = {
      {L"DisplayName", L"KORVANDEL\u2122 BootStrap"},
      {L"DisplayVersion", L"1.00.0011"},
      {L"InstallLocation", program_folder_},
      {L"UninstallString", L"\"" + Installed(L"KORVANDEL-uninstall.exe") + L"\""},
      {L"QuietUninstallString", L"\"" + Installed(L"KORVANDEL-uninstall.exe") + L"\" /S"},
  };
  for (const auto& value : entry) {
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstallKey, value.name), value.value)
        << Utf8(value.name);
  }

  // The client and the packages updates bring, put where they go; then the
  // installed program, run by a user who has no settings of their own,
  // asks the update server the machine's settings name and starts the
  // client.
  ASSERT_TRUE(CopyFileW(FromUnix(KV32_SAMPLE).c_str(), Installed(L"kv32.exe").c_str(), FALSE));
  const std::vector<std::pair<std::wstring, std::string>> brought = {
      {L"kv32.upd", "client package"}, {L"_shell.upd", "shell package"}, {L"_shell", "shell"}};
  for (const auto& [name, bytes] : brought) {
    std::ofstream(fs::path(Installed(name)), std::ios::binary) << bytes;
  }
  TempFolder scratch;
  const std::string record = scratch / "client-command-line.txt";
  SetEnvironmentVariableW(L"KV32_ARGS_FILE", Wide(record).c_str());
  SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", L"1000");
  const DWORD launcher_code =
      win32test::RunProcess(Installed(L"KORVANDEL.exe"), L"KORVANDEL.exe fleet 7");
  SetEnvironmentVariableW(L"KV32_ARGS_FILE", nullptr);
  SetEnvironmentVariableW(L"KV32_EXIT_AFTER_MS", nullptr);
  EXPECT_EQ(launcher_code, 0u);
  std::optional<std::string> started;
  EXPECT_TRUE(WaitUntil([&] { return (started = ReadFileBytes(record)).has_value(); }));
  EXPECT_EQ(started, Utf8(Installed(L"kv32.exe")) + " fleet 7");
  std::vector<std::string> asked;
  for (const std::string& head : server.Requests()) asked.push_back(head.substr(0, head.find(" HTTP/")));
  EXPECT_EQ(asked, (std::vector<std::string>{"HEAD /upd/kv32.upd", "HEAD /upd/_shell.upd"}));

  Uninstall();
  for (const std::wstring& program : programs) {
    EXPECT_FALSE(fs::exists(fs::path(Installed(program)))) << Utf8(program);
  }
  EXPECT_FALSE(fs::exists(fs::path(Installed(L"KORVANDEL-uninstall.exe"))));
  EXPECT_FALSE(fs::exists(fs::path(menu_folder_)));
  EXPECT_FALSE(fs::exists(fs::path(settings_file_).parent_path()));
  EXPECT_EQ(win32test::ServiceState(kServiceName), 0u) << "the service is gone";
  EXPECT_EQ(win32test::RunSc(L"query KORVANDELUpdate").output.find("SERVICE_NAME"),
            std::string::npos);
  EXPECT_FALSE(RegText(HKEY_LOCAL_MACHINE, kMachineUpdateKey, L"ProgramFolder"));
  EXPECT_TRUE(fs::exists(fs::path(Installed(L"kv32.exe"))));
  for (const auto& [name, bytes] : brought) {
    EXPECT_EQ(ReadFileBytes(Utf8(Installed(name))), bytes) << Utf8(name);
  }
  // The settings stay for a later setup to find.
  ExpectMachineSettings(settings, "after the uninstall");
}

TEST_F(KorvandelSetupTest, WithoutSettingsNothingIsWrittenForUsersAndUninstallClearsTheFolder) {
  // The silent switch in either case: a lower-case one never leaves the
  // run waiting on the wizard.
  for (const wchar_t* silent : {L"/S", L"/s"}) {
    ASSERT_EQ(RunSetup(silent), 0u) << Utf8(silent);
    EXPECT_TRUE(fs::exists(fs::path(Installed(L"KORVANDEL.exe")))) << Utf8(silent);
    EXPECT_TRUE(fs::exists(fs::path(menu_folder_ + L"\\KORVANDEL.lnk"))) << Utf8(silent);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey)) << Utf8(silent);
    EXPECT_FALSE(fs::exists(fs::path(settings_file_))) << Utf8(silent);
    // The machine's key holds only the folder the service serves; without
    // a key given, the service refuses every package until an
    // administrator writes one.
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kMachineUpdateKey, L"ProgramFolder"), program_folder_)
        << Utf8(silent);
    EXPECT_FALSE(RegText(HKEY_LOCAL_MACHINE, kMachineUpdateKey, L"PublisherKey")) << Utf8(silent);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kSettingsKey) + L"\\General"))
        << Utf8(silent);
    EXPECT_EQ(win32test::ServiceState(kServiceName), static_cast<DWORD>(SERVICE_STOPPED))
        << Utf8(silent);
    // With no client put there, the folder was the setup's alone.
    Uninstall();
    EXPECT_FALSE(fs::exists(fs::path(program_folder_))) << Utf8(silent);
    EXPECT_FALSE(fs::exists(fs::path(menu_folder_))) << Utf8(silent);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey)) << Utf8(silent);
    EXPECT_EQ(win32test::ServiceState(kServiceName), 0u) << Utf8(silent);
  }
}

TEST_F(KorvandelSetupTest, ARefusedCommandLineInstallsAndWritesNothingButSaysWhyInItsLog) {
  const struct {
    const wchar_t* arguments;
    const char* logged;  // what the setup's log says
  } refused[] = {
      {L"/S /HOSTNAME=updates.example.com", "Unknown option: /HOSTNAME=updates.example.com"},
      // A lower-case silent switch after the refused option: still no box.
      {L"/hostname=x /s", "Unknown option: /hostname=x"},
      {L"/S /HOST=", "/HOST= needs a value."},
      {L"/S /HTTPPORT=0x50", "/HTTPPORT= must be a port number"},
      {L"/S /FTPPORT=65536", "/FTPPORT= must be a port number"},
      {L"/S /HTTPPORT=0", "/HTTPPORT= must be a port number"},
      {L"/S /AUTOUPDATE=yes", "/AUTOUPDATE= must be 0 or 1."},
      {L"/S /FTPTLS=2", "/FTPTLS= must be 0 or 1."},
      {L"/S /FTPPASSWORD=secret", "The FTP password is never written to the settings."},
      {L"/S /KEY=-----BEGIN PUBLIC KEY-----MFkw", "/KEY= must be the whole public key"},
      {L"/S /KEY=MFkw-----END PUBLIC KEY-----", "/KEY= must be the whole public key"},
      {L"/S /HOST=a /D=C:\\Elsewhere", "The installation folder cannot be changed"},
  };
  for (const auto& c : refused) {
    DeleteFileW(setup_log_.c_str());
    EXPECT_EQ(RunSetup(c.arguments), 2u) << Utf8(c.arguments);
    EXPECT_FALSE(fs::exists(fs::path(program_folder_))) << Utf8(c.arguments);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey)) << Utf8(c.arguments);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey)) << Utf8(c.arguments);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) << Utf8(c.arguments);
    const std::string log = SetupLog();
    EXPECT_NE(log.find("refused, exit status 2: "), std::string::npos) << Utf8(c.arguments) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << Utf8(c.arguments) << "\n" << log;
  }
  // The setup's own log is not the run log: the uninstall takes it away.
  EXPECT_TRUE(fs::exists(fs::path(setup_log_)));
}

TEST_F(KorvandelSetupTest, ARefusedOptionNamesItselfInABoxWhenTheSetupIsNotSilent) {
  std::vector<win32test::Box> boxes;
  const win32test::LauncherRun run = win32test::RunLauncher(
      FromUnix(KORVANDEL_SETUP), L"/HOST=a /FTPUSR=fleet",
      [&boxes](const win32test::Box& box) {
        boxes.push_back(box);
        win32test::PressButton(box, IDOK);
      });
  EXPECT_EQ(run.exit_code, 2u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Unknown option: /FTPUSR=fleet"), std::string::npos)
      << boxes[0].text;
  EXPECT_FALSE(fs::exists(fs::path(program_folder_)));
}

// The arguments of each recorded call, after the program's name.
std::vector<std::string> IcaclsCalls(const std::string& record) {
  std::vector<std::string> calls;
  const std::string text = ReadFileBytes(record).value_or("");
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    const std::size_t program_end = line.find(".exe\"");
    calls.push_back(program_end == std::string::npos ? line : line.substr(program_end + 5));
  }
  return calls;
}

TEST_F(KorvandelSetupTest, UsersGetNoRightToChangeTheFolderNorTheProgramsTheSetupPutThere) {
  TempFolder scratch;
  const std::string record = scratch / "icacls.txt";
  {
    IcaclsStandIn icacls(record, 0);
    ASSERT_EQ(RunSetup(L"/S"), 0u);
  }
  const std::string folder = Utf8(program_folder_);
  const std::string own = " /inheritance:r /grant:r *S-1-5-18:(F) *S-1-5-32-544:(F) *S-1-5-32-545:(RX)";
  EXPECT_EQ(IcaclsCalls(record),
            (std::vector<std::string>{
                " \"" + folder + "\" /remove:g *S-1-5-32-545",
                " \"" + folder + "\\KORVANDEL.exe\"" + own,
                " \"" + folder + "\\KORVANDEL-connect.exe\"" + own,
                " \"" + folder + "\\KORVANDEL-update-service.exe\"" + own,
                " \"" + folder + "\\KORVANDEL-uninstall.exe\"" + own,
            }));
}

TEST_F(KorvandelSetupTest, WhenRightsCannotBeSetNothingIsInstalled) {
  const wchar_t* failing[] = {
      L"/remove:g *S-1-5-32-545",         // the folder's
      L"KORVANDEL-connect.exe",            // one program's, after the programs are down
  };
  for (const wchar_t* fail_on : failing) {
    TempFolder scratch;
    const std::string record = scratch / "icacls.txt";
    {
      IcaclsStandIn icacls(record, 5, fail_on);
      EXPECT_EQ(RunSetup(L"/S /HOST=updates.example.com"), 3u) << Utf8(fail_on);
    }
    EXPECT_FALSE(IcaclsCalls(record).empty()) << Utf8(fail_on);
    std::string left;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fs::path(program_folder_), ignored)) {
      left += " " + entry.path().filename().string();
    }
    EXPECT_FALSE(fs::exists(fs::path(program_folder_))) << Utf8(fail_on) << ":" << left;
    EXPECT_FALSE(fs::exists(fs::path(menu_folder_))) << Utf8(fail_on);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) << Utf8(fail_on);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey)) << Utf8(fail_on);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey)) << Utf8(fail_on);
    EXPECT_NE(SetupLog().find("failed, exit status 3: icacls ended with 5"), std::string::npos)
        << Utf8(fail_on) << SetupLog();
    EXPECT_EQ(win32test::ServiceState(kServiceName), 0u) << Utf8(fail_on);
  }
}

}  // namespace
}  // namespace kv
