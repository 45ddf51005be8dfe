#include "platform/zlib/zlib_file_component.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "common/run_time_error.h"
#include "platform/zlib/zlib_inflate.h"
#include "support/temp_drive_file_system.h"

namespace kv {
namespace {

std::string Compress(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(
      compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6),
      Z_OK);
  out.resize(size);
  return out;
}

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

class ZlibFileComponentTest : public ::testing::Test {
 protected:
  void Unpack(const std::string& package) {
    files.WriteText(kIn, package);
    zlib.SetInputFile(kIn);
    zlib.SetOutputFile(kOut);
    zlib.SetCompressionLevel(6);
    zlib.Decompress();
  }
  int ErrorOf(const std::string& package) {
    try {
      Unpack(package);
    } catch (const RunTimeError& error) {
      return error.Number();
    }
    return 0;
  }

  const std::string kIn = "c:\\pkg\\in.upd";
  const std::string kOut = "c:\\pkg\\out";
  TempDriveFileSystem files;
  ZlibFileComponent zlib{files};

  void SetUp() override { files.MakeFolder("c:\\pkg"); }
};

TEST_F(ZlibFileComponentTest, UnpacksByteForByteAcrossSizes) {
  // Empty, one byte, and more than several internal buffers' worth.
  for (const std::size_t size : {0u, 1u, 65536u, 300000u}) {
    const std::string content = RandomBytes(size);
    Unpack(Compress(content));
    EXPECT_EQ(files.ReadText(kOut), content) << "size " << size;
  }
}

TEST_F(ZlibFileComponentTest, StopsAtStreamEndAndIgnoresTheSignatureBlockAfterIt) {
  const std::string content = RandomBytes(100000);
  Unpack(Compress(content) + "SIGNATURE-BLOCK-THAT-IS-NOT-ZLIB");
  EXPECT_EQ(files.ReadText(kOut), content);
}

TEST_F(ZlibFileComponentTest, ReplacesALongerExistingOutput) {
  files.WriteText(kOut, std::string(500000, 'x'));
  Unpack(Compress("short"));
  EXPECT_EQ(files.ReadText(kOut), "short");
}

TEST_F(ZlibFileComponentTest, BadInputRaisesItsErrorNumber) {
  const std::string good = Compress(RandomBytes(200000));
  std::string flipped = good;
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x55);
  const struct {
    const char* name;
    std::string package;
    int error;
  } cases[] = {
      {"empty file", "", kErrInputPastEnd},
      {"truncated stream", good.substr(0, good.size() / 2), kErrInputPastEnd},
      {"not zlib at all", "this is plain text, not a zlib stream", kErrCorruptPackage},
      {"flipped byte in the middle", flipped, kErrCorruptPackage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.package), c.error) << c.name;
  }
}

TEST_F(ZlibFileComponentTest, MissingInputRaisesFileNotFound) {
  zlib.SetInputFile("c:\\pkg\\absent.upd");
  zlib.SetOutputFile(kOut);
  try {
    zlib.Decompress();
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), kErrFileNotFound);
  }
}

TEST_F(ZlibFileComponentTest, OutputInAMissingFolderRaisesPathNotFound) {
  files.WriteText(kIn, Compress("data"));
  zlib.SetInputFile(kIn);
  zlib.SetOutputFile("c:\\nowhere\\out");
  try {
    zlib.Decompress();
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), kErrPathNotFound);
  }
}

}  // namespace
}  // namespace kv
