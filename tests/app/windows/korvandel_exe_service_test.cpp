// The update road of KORVANDEL.exe under Wine when the machine has the
// update service: the service, registered and started as the real one is,
// installs what the launcher downloaded, proves packages with the machine's
// key only, serves only the recorded folder and leaves the folder as it was
// when the launcher goes away mid-transfer.
#include "app/windows/korvandel_exe_update_fixture.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32_service/update_pipe_name.h"
#include "platform/win32_service/win32_update_service_connector.h"
#include "support/win32_service_support.h"
#include "update_service/service_frames.h"

namespace kv {
namespace {

using win32test::kShellVersion2;
using win32test::kUnableToUpdateBox;
using win32test::ReadFileBytes;
using win32test::RunSc;
using win32test::ServiceState;
using win32test::Utf8;
using win32test::WaitUntil;
using win32test::Wide;

const wchar_t kMachineKey[] = L"Software\\QVD\\KORVANDEL\\Update";

std::wstring FromUnix(const std::string& path) {
  std::wstring windows = L"Z:" + Wide(path);
  for (wchar_t& c : windows) {
    if (c == L'/') c = L'\\';
  }
  return windows;
}

void SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::string& text) {
  const std::wstring wide = Wide(text);
  RegSetKeyValueW(root, key.c_str(), name, REG_SZ, wide.c_str(),
                  static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

// Seen by its name, whether or not its writer lets others read it yet.
bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string LocalAppData() {
  wchar_t folder[MAX_PATH] = {};
  GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
  return Utf8(folder);
}

class KorvandelExeServiceTest : public win32test::KorvandelExeUpdateTest {
 protected:
  void SetUp() override {
    win32test::KorvandelExeUpdateTest::SetUp();
    if (HasFatalFailure()) return;
    ServeFtp("");
    const std::string key = testing::ReadWholeFile(work_.Windows() / "publisher-public.pem");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMachineKey);
    SetText(HKEY_LOCAL_MACHINE, kMachineKey, L"ProgramFolder", win32test::kInstallFolder);
    SetText(HKEY_LOCAL_MACHINE, kMachineKey, L"PublisherKey", key);
    ASSERT_EQ(win32test::RunProcess(FromUnix(KORVANDEL_UPDATE_SERVICE),
                                    L"KORVANDEL-update-service.exe /register"),
              0u);
    const win32test::ScAnswer query = RunSc(L"query KORVANDELUpdate");
    ASSERT_NE(query.output.find("SERVICE_NAME: KORVANDELUpdate"), std::string::npos)
        << query.exit_code << ": " << query.output;
  }
  void TearDown() override {
    // Stops the service (it would otherwise wait out its idle minute) and
    // takes it away with the machine's key and the user's download folder.
    EXPECT_EQ(win32test::RunProcess(FromUnix(KORVANDEL_UPDATE_SERVICE),
                                    L"KORVANDEL-update-service.exe /unregister"),
              0u);
    EXPECT_EQ(ServiceState(kUpdateServiceName), 0u);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMachineKey);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(Wide(LocalAppData() + "\\KORVANDEL")),
                                ignored);
    win32test::KorvandelExeUpdateTest::TearDown();
  }

  // The pipe to the service, which is started for it.
  std::unique_ptr<PipeStream> Connect() {
    Win32UpdateServiceConnector connector;
    EXPECT_TRUE(connector.Installed());
    return connector.Connect();
  }

  std::string ServedPackage(const char* name) const {
    return testing::ReadWholeFile(FtpFolder() / name);
  }
};

TEST_F(KorvandelExeServiceTest, YesHandsBothPackagesToTheServiceWhichInstallsThem) {
  RunExpectingTheQuestionThen("/fleet", IDYES, {});
  ExpectVersion2Installed();
  ExpectTheClientStartedWith("/fleet");
  // The launcher started the service, and its downloads waited in the
  // user's own folder, which they have left.
  EXPECT_EQ(ServiceState(kUpdateServiceName), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_NE(RunSc(L"query KORVANDELUpdate").output.find("RUNNING"), std::string::npos);
  for (const char* name : {"kv32.upd.download", "_shell.upd.download"}) {
    EXPECT_FALSE(ReadFileBytes(LocalAppData() + "\\KORVANDEL\\" + name).has_value()) << name;
    EXPECT_FALSE(ReadFileBytes(win32test::InstalledFile(name)).has_value()) << name;
  }
}

TEST_F(KorvandelExeServiceTest, TheServiceInstallsTheClientThroughADelta) {
  // Release 1000 is installed with its package kept; the server has
  // release 2000 as a delta from 1000, and a full package spoiled at its
  // size: fetching it would end in the refusal's box.
  InstallRelease1000AndPublishTheDeltaAt("ftp/207033/html/upd/kv32.upd.from-1000");
  testing::WriteWholeFile(FtpFolder() / "kv32.upd",
                          std::string(std::filesystem::file_size(WebFolder() / "kv32.upd"), 'x'));

  RunExpectingTheQuestionThen("/fleet", IDYES, {});
  EXPECT_TRUE(Installed("kv32.exe") == version2_) << "installed " << InstalledSize("kv32.exe");
  EXPECT_EQ(Installed("_shell"), kShellVersion2);
  // The service kept the delta: it names the release it made.
  EXPECT_TRUE(Installed("kv32.upd") == ServedPackage("kv32.upd.from-1000"));
  EXPECT_FALSE(ReadFileBytes(LocalAppData() + "\\KORVANDEL\\kv32.upd.delta").has_value());
  ExpectTheClientStartedWith("/fleet");
}

TEST_F(KorvandelExeServiceTest, APackageSignedWithAKeyOnlyInTheUsersSettingsIsRefused) {
  PackBoth("stranger.pem", "kv32.exe", "_shell");
  // The user's settings trust the stranger; the machine's key does not.
  SetText(HKEY_CURRENT_USER, L"Software\\QVD\\KORVANDEL\\Update", L"PublisherKey",
          testing::ReadWholeFile(work_.Windows() / "stranger-public.pem"));
  ExpectARunThatReplacedNothing("/fleet", IDYES, {kUnableToUpdateBox, kUnableToUpdateBox});
}

TEST_F(KorvandelExeServiceTest, ARequestNamingAFolderOutsideTheRecordedOneIsRefused) {
  const std::string package = ServedPackage("kv32.upd");
  for (const std::string& target :
       {LocalAppData() + "\\KORVANDEL\\kv32.exe", std::string("C:\\Program Files\\kv32.exe"),
        std::string(win32test::kInstallFolder) + "\\..\\KORVANDEL\\kv32.exe"}) {
    const std::unique_ptr<PipeStream> pipe = Connect();
    ASSERT_TRUE(pipe) << target;
    ASSERT_TRUE(WriteFrame(*pipe, FrameType::kRequest,
                           RequestPayload({"kv32.exe", target, package.size()})));
    const std::optional<Frame> answer = ReadFrame(*pipe);
    ASSERT_TRUE(answer) << target;
    EXPECT_EQ(answer->type, FrameType::kOutcome);
    const auto outcome = ParseOutcome(answer->payload);
    ASSERT_TRUE(outcome) << target;
    EXPECT_EQ(outcome->outcome, ServiceOutcome::kBadRequest) << target;
  }
  ExpectVersion1Installed();
  ExpectNoUpdateLeftovers();
}

TEST_F(KorvandelExeServiceTest, ALauncherThatGoesAwayMidTransferLeavesNothingBehind) {
  const std::string package = ServedPackage("kv32.upd");
  const std::string incoming = win32test::InstalledFile("kv32.upd.incoming");
  {
    const std::unique_ptr<PipeStream> pipe = Connect();
    ASSERT_TRUE(pipe);
    ASSERT_TRUE(WriteFrame(*pipe, FrameType::kRequest,
                           RequestPayload({"kv32.exe", win32test::InstalledFile("kv32.exe"),
                                           package.size()})));
    // The proven front and a little more: the service has begun writing.
    ASSERT_TRUE(WriteFrame(*pipe, FrameType::kData, package.substr(0, 4096)));
    EXPECT_TRUE(WaitUntil([&] { return Exists(incoming); }, std::chrono::seconds(120)));
  }
  EXPECT_TRUE(WaitUntil([&] { return !Exists(incoming); }, std::chrono::seconds(120)));
  ExpectVersion1Installed();
  ExpectNoUpdateLeftovers();
  // The service still serves the next launcher.
  RunExpectingTheQuestionThen("/fleet", IDYES, {});
  ExpectVersion2Installed();
}

}  // namespace
}  // namespace kv
