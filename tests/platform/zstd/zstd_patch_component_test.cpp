// The patch component against real files, on either system: patches made
// by the stock zstd command line (make_patch_fixtures.sh), and hostile ones
// made from them.
#include "platform/zstd/zstd_patch_component.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/run_time_error.h"
#include "support/whole_file.h"

#ifdef _WIN32
#include "platform/win32_fs/win32_file_system.h"
#include "support/win32_test_support.h"
#else
#include "support/temp_drive_file_system.h"
#endif

namespace kv {
namespace {

using testing::ReadWholeFile;

// Reads a fixture from the KV_PATCH_FIXTURES folder. An empty result counts as missing and throws,
// so the test fails while the fixture is built instead of handing empty bytes to a case.
std::string Fixture(const std::string& name) {
  const std::string bytes = ReadWholeFile(std::filesystem::path(KV_PATCH_FIXTURES) / name);
  if (bytes.empty()) throw std::runtime_error("missing test file " + name);
  return bytes;
}

// A frame header that asks for a window of 2^`window_log` bytes, followed
// by one raw block: the decoder must refuse it from the header alone.
std::string FrameAskingForWindow(int window_log) {
  std::string frame("\x28\xb5\x2f\xfd", 4);
  frame += '\0';  // no content size, no checksum, no dictionary
  // The exponent sits above three low bits left zero: window_log 27 gives (27 - 10) << 3 = 136,
  // and 31 gives 168, which still fits in one byte.
  frame += static_cast<char>((window_log - 10) << 3);
  frame += std::string("\x21\x00\x00", 3);  // last block, raw, 4 bytes
  return frame + "data";
}

// A single-segment frame, whose window is its stated content size: here
// 4 GiB.
std::string FrameStatingContentOf4GiB() {
  std::string frame("\x28\xb5\x2f\xfd", 4);
  frame += static_cast<char>(0xe0);  // single segment, 8-byte content size
  frame += std::string("\x00\x00\x00\x00\x01\x00\x00\x00", 8);
  frame += std::string("\x21\x00\x00", 3);
  return frame + "data";
}

class ZstdPatchComponentTest : public ::testing::Test {
 protected:
  // On Windows the job uses real paths in a temp folder; elsewhere it uses drive-letter paths,
  // which HostPath turns into host paths for direct reads and writes.
  std::string Place(const std::string& name) {
#ifdef _WIN32
    return folder / name;
#else
    return "c:\\work\\" + name;
#endif
  }
  void Write(const std::string& name, const std::string& bytes) {
    // Writes through the host file system, past the component's file layer, so the component reads
    // exactly these bytes.
    testing::WriteWholeFile(std::filesystem::path(HostPath(Place(name))), bytes);
  }
  std::string Read(const std::string& name) {
    return ReadWholeFile(std::filesystem::path(HostPath(Place(name))));
  }
  std::string HostPath(const std::string& path) { return files.HostPath(path); }

  // Applies `patch` (after `front`) to `reference`; the error number, or 0.
  int Apply(const std::string& reference, const std::string& delta, std::int64_t limit = -1,
            const std::string& front = "") {
    // Every call reuses the same three file names, so each call replaces the previous reference,
    // delta and output.
    Write("kv32.exe", reference);
    Write("kv32.upd.from-1", front + delta);
    PatchJob job;
    job.reference_path = Place("kv32.exe");
    job.patch_path = Place("kv32.upd.from-1");
    // patch_offset skips the front, so the component starts reading at the delta's first byte; the
    // default limit of -1 is used wherever a test does not check the limit.
    job.patch_offset = static_cast<std::int64_t>(front.size());
    job.output_path = Place("kv32.exe.new");
    job.output_limit = limit;
    try {
      patcher.Apply(job);
    } catch (const RunTimeError& error) {
      return error.Number();
    }
    return 0;
  }

#ifdef _WIN32
  win32test::TempFolder folder;
  Win32FileSystem files;
#else
  void SetUp() override { files.MakeFolder("c:\\work"); }
  TempDriveFileSystem files;
#endif
  ZstdPatchComponent patcher{files};
  // The fixtures load in member initialisers, once for each test; a missing one throws from
  // Fixture.
  const std::string old_file = Fixture("old");
  const std::string new_file = Fixture("new");
  const std::string patch = Fixture("patch");
};

TEST_F(ZstdPatchComponentTest, MakesTheNewFileFromTheOldOneAndAStockPatch) {
  const std::string front = "SIGNED FRONT OF A DELTA";
  // The limit is exactly new_file.size(), the largest output that must still succeed.
  ASSERT_EQ(Apply(old_file, patch, static_cast<std::int64_t>(new_file.size()), front), 0);
  EXPECT_EQ(Read("kv32.exe.new"), new_file) << "exactly the limit is allowed";
  // What follows the frame is left alone, and an output already there is
  // replaced whole.
  Write("kv32.exe.new", std::string(3 << 20, 'x'));
  // The 3 MiB of 'x' written just before would leave a visible tail if the output were not
  // replaced whole.
  ASSERT_EQ(Apply(old_file, patch + "trailing bytes"), 0);
  EXPECT_EQ(Read("kv32.exe.new"), new_file);
}

TEST_F(ZstdPatchComponentTest, BrokenOrForeignPatchesRaiseTheirNumbers) {
  std::string flipped = patch;
  // XOR with 0x40 changes a single bit of the middle byte.
  flipped[patch.size() / 2] = static_cast<char>(flipped[patch.size() / 2] ^ 0x40);
  std::string other_old = old_file;
  // Changing byte 123456 needs old_file to be at least 123457 bytes long; the intact patch then
  // meets a reference it was not made from.
  other_old[123456] = static_cast<char>(other_old[123456] ^ 1);
  const struct {
    const char* name;
    std::string reference, patch;
    int error;
  } cases[] = {
      {"empty patch", old_file, "", kErrInputPastEnd},
      {"cut in its header", old_file, patch.substr(0, 5), kErrInputPastEnd},
      {"cut in the middle", old_file, patch.substr(0, patch.size() / 2), kErrInputPastEnd},
      {"cut before its checksum", old_file, patch.substr(0, patch.size() - 2), kErrInputPastEnd},
      {"not zstd at all", old_file, "plain text, not a frame at all", kErrCorruptDelta},
      {"a zlib stream", old_file, std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8),
       kErrCorruptDelta},
      {"a flipped byte", old_file, flipped, kErrCorruptDelta},
      {"applied to another old file", other_old, patch, kErrCorruptDelta},
      {"applied to an empty old file", "", patch, kErrCorruptDelta},
      {"a window of 2 GiB", old_file, FrameAskingForWindow(31), kErrDeltaTooLarge},
      {"a content size of 4 GiB", old_file, FrameStatingContentOf4GiB(), kErrDeltaTooLarge},
      {"a window one step past the bound", old_file, FrameAskingForWindow(28),
       kErrDeltaTooLarge},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Apply(c.reference, c.patch), c.error) << c.name;
  }
  // Right at the bound the window is granted (and the block decodes).
  EXPECT_EQ(Apply(old_file, FrameAskingForWindow(27)), 0);
  // The raw block's four bytes become the whole output, which shows that window_log 27 is granted
  // while 28 is refused.
  EXPECT_EQ(Read("kv32.exe.new"), "data");
}

TEST_F(ZstdPatchComponentTest, OutputStopsAtTheLimit) {
  // One byte under new_file.size() must fail, the counterpart of the exact-size success in the
  // first test.
  EXPECT_EQ(Apply(old_file, patch, static_cast<std::int64_t>(new_file.size()) - 1),
            kErrPackageTooLong);
  EXPECT_EQ(Apply(old_file, patch, 0), kErrPackageTooLong);
  // 256 MiB of zeros in a 9 KiB frame: never more than the limit written.
  const std::int64_t limit = 100000;
  // The bomb decodes to far more than 100000 bytes, so the limit is what ends the call.
  EXPECT_EQ(Apply(old_file, Fixture("bomb"), limit), kErrPackageTooLong);
  // The failed call leaves the output file behind, and its length shows that no more than the
  // limit reached it.
  const auto written = files.FileLength(Place("kv32.exe.new"));
  ASSERT_TRUE(written.has_value());
  EXPECT_LE(*written, limit);
}

TEST_F(ZstdPatchComponentTest, AReferenceOverTheBoundIsRefused) {
  {
    // Seeking to kMaxPatchFileSize and putting one byte gives a file of kMaxPatchFileSize + 1
    // bytes without writing the gap out explicitly.
    std::ofstream big(std::filesystem::path(HostPath(Place("kv32.exe"))), std::ios::binary);
    big.seekp(kMaxPatchFileSize);
    big.put('\1');
  }
  Write("kv32.upd.from-1", patch);
  // The aggregate order is reference, patch, patch offset, output, then output limit, the same
  // fields Apply sets by name.
  PatchJob job{Place("kv32.exe"), Place("kv32.upd.from-1"), 0, Place("kv32.exe.new"), -1};
  try {
    patcher.Apply(job);
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), kErrDeltaTooLarge);
  }
}

TEST_F(ZstdPatchComponentTest, MissingFilesAndPlacesRaiseTheFileSystemsNumbers) {
  // Both files exist, so each case below fails only on the one thing it changes.
  Write("kv32.exe", old_file);
  Write("kv32.upd.from-1", patch);
  const struct {
    const char* name;
    PatchJob job;
    int error;
  } cases[] = {
      {"no installed file",
       {Place("absent.exe"), Place("kv32.upd.from-1"), 0, Place("kv32.exe.new"), -1},
       kErrFileNotFound},
      {"no delta", {Place("kv32.exe"), Place("absent"), 0, Place("kv32.exe.new"), -1},
       kErrFileNotFound},
      {"offset past the delta's end",
       {Place("kv32.exe"), Place("kv32.upd.from-1"), 1 << 20, Place("kv32.exe.new"), -1},
       kErrInputPastEnd},
      {"output in a missing folder",
       {Place("kv32.exe"), Place("kv32.upd.from-1"), 0, Place("nowhere\\kv32.exe.new"), -1},
       kErrPathNotFound},
  };
  for (const auto& c : cases) {
    try {
      // ADD_FAILURE is used instead of FAIL so the loop keeps going and the later cases still run.
      patcher.Apply(c.job);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Number(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace kv
