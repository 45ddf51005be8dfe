// The update module as the programs open it: the real module from the
// build, a missing one, a file that is no module and a module of another
// kind.
#include "app/linux/update_module_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/run_time_error.h"
#include "platform/ftp_component.h"
#include "platform/crypto.h"
#include "platform/patch_component.h"
#include "platform/posix_fs/posix_file_system.h"
#include "platform/zlib_component.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Each build-time program path is reduced to its folder, and the module path derived from that
// folder must be the one the build produced; the program name is streamed so a failure says which
// one missed.
TEST(UpdateModulePath, TheBuiltProgramsFindTheBuiltModule) {
  for (const char* program : {KORVANDEL_PROGRAM, KORVANDEL_CONNECT_PROGRAM}) {
    EXPECT_EQ(fs::path(UpdateModulePathFor(fs::path(program).parent_path().string())),
              fs::path(KV_UPDATE_MODULE))
        << program;
  }
}

TEST(UpdateModulePath, AnInstalledProgramLooksInLibBesideItsFolder) {
  // The module path is derived from the parent of the given folder: /opt/fleet/bin gives
  // /opt/fleet, then lib/korvandel/korvandel-update.so is appended.
  EXPECT_EQ(UpdateModulePathFor("/opt/fleet/bin"), "/opt/fleet/lib/korvandel/korvandel-update.so");
}

struct BrokenModuleCase {
  const char* name;
  // Writes the module into `folder` and returns its path.
  std::string (*make)(const fs::path& folder);
  const char* reason;  // part of the error's description
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const BrokenModuleCase& c, std::ostream* out) { *out << c.name; }

class BrokenModuleTest : public ::testing::TestWithParam<BrokenModuleCase> {};

// Every broken module must surface as a RunTimeError numbered 48 whose description holds both the
// path tried and the case's reason text.
TEST_P(BrokenModuleTest, RaisesError48NamingTheModule) {
  TempFolder folder;
  const std::string path = GetParam().make(folder.Path());
  try {
    OpenUpdateModule(path);
    // Reached only if OpenUpdateModule returned instead of throwing.
    FAIL() << "opened";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), 48);
    EXPECT_NE(error.Description().find(path), std::string::npos) << error.Description();
    EXPECT_NE(error.Description().find(GetParam().reason), std::string::npos)
        << error.Description();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, BrokenModuleTest,
    ::testing::Values(
        BrokenModuleCase{"Missing",
                         [](const fs::path& folder) { return (folder / "none.so").string(); },
                         "No such file"},
        BrokenModuleCase{"NotASharedObject",
                         [](const fs::path& folder) {
                           const fs::path path = folder / "korvandel-update.so";
                           // The temporary stream is flushed and closed at the end of this
                           // statement, so the file is complete before its path is returned.
                           std::ofstream(path) << "this is text, not a module\n";
                           return path.string();
                         },
                         "korvandel-update.so"},
        BrokenModuleCase{"AnotherKindOfModule",
                         [](const fs::path&) { return std::string(KV_NOT_AN_UPDATE_MODULE); },
                         "not an update module"}),
    [](const ::testing::TestParamInfo<BrokenModuleCase>& param_info) {
      // The case names become test names, so they must stay unique and usable as identifiers.
      return param_info.param.name;
    });

class RealModuleTest : public ::testing::Test {
 protected:
  // Each fixture opens the module again; the next test relies on every open returning the same
  // backends object.
  UpdateBackends& backends_ = OpenUpdateModule(KV_UPDATE_MODULE);
  PosixFileSystem files_;
  TempFolder folder_;
};

TEST_F(RealModuleTest, OpeningTwiceGivesTheSameBackends) {
  EXPECT_EQ(&OpenUpdateModule(KV_UPDATE_MODULE), &backends_);
  // InternetLibrary must hand back one shared object, not a new one per call.
  EXPECT_EQ(&backends_.InternetLibrary(), &backends_.InternetLibrary());
}

// The module's errors are the program's: a trap in the program catches
// what the module raises, with its number.
TEST_F(RealModuleTest, ItsRunTimeErrorsReachTheProgramsTraps) {
  const fs::path input = folder_.Path() / "corrupt.upd";
  std::ofstream(input, std::ios::binary) << "certainly not a zlib stream, but long enough";
  // The component works through the fixture's file system, which must outlive it; members are
  // destroyed after the test body ends.
  std::unique_ptr<ZlibComponent> zlib = backends_.MakeZlib(files_);
  zlib->SetInputFile(input.string());
  zlib->SetOutputFile((folder_.Path() / "out").string());
  try {
    zlib->Decompress();
    FAIL() << "decompressed";
  } catch (const RunTimeError& error) {
    // The test checks that the module's error arrives as the program's RunTimeError type with its
    // number intact, not that the data is merely rejected.
    EXPECT_EQ(error.Number(), 32001);
  }
}

TEST_F(RealModuleTest, ItsPatcherRefusesAStreamThatIsNoPatch) {
  const fs::path reference = folder_.Path() / "kv32.exe";
  const fs::path patch = folder_.Path() / "kv32.upd.delta";
  std::ofstream(reference, std::ios::binary) << "the installed program";
  std::ofstream(patch, std::ios::binary) << "certainly not a zstd frame, but long enough";
  std::unique_ptr<PatchComponent> patcher = backends_.MakePatcher(files_);
  PatchJob job;
  job.reference_path = reference.string();
  job.patch_path = patch.string();
  job.output_path = (folder_.Path() / "kv32.exe.new").string();
  // Caps the output size; the failure expected here comes from the patch stream itself.
  job.output_limit = 1000;
  try {
    patcher->Apply(job);
    FAIL() << "applied";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), 32003);
  }
}

TEST_F(RealModuleTest, ItsCryptoLibraryDigestsAndRefusesAForeignSignature) {
  std::unique_ptr<Sha256> digest = backends_.CryptoLibrary().NewSha256();
  // Splitting the input over two Update calls checks that data accumulates across calls before
  // Finish produces the 32-byte digest.
  digest->Update("ab");
  digest->Update("c");
  EXPECT_EQ(digest->Finish(),
            std::string("\xba\x78\x16\xbf\x8f\x01\xcf\xea\x41\x41\x40\xde\x5d\xae\x22\x23"
                        "\xb0\x03\x61\xa3\x96\x17\x7a\x9c\xb4\x10\xff\x61\xf2\x00\x15\xad",
                        32));
  // A signature that cannot verify must come back as false; it should not be raised as an error.
  EXPECT_FALSE(backends_.CryptoLibrary().VerifyP256Sha256("", "message", "signature"));
}

TEST_F(RealModuleTest, ItsFtpClientReportsARefusedConnection) {
  std::unique_ptr<FtpComponent> ftp = backends_.MakeFtp(files_, CurlFtpOptions{});
  // Bounds how long Connect may wait, so a refused port cannot stall the test.
  ftp->SetTimeout(10);
  // Port 1 on loopback: nobody listens there.
  EXPECT_NE(ftp->Connect("127.0.0.1", 1, "fleet", "secret"), 0);
}

}  // namespace
}  // namespace kv
