/*
 * Tests ZlibFileComponent on an in-memory drive. Each test writes a package, sets the offset,
 * output limit and paths, calls Decompress, and checks either the output file byte for byte or the
 * number of the RunTimeError raised. Packages come from zlib's compress2 or from a deflate stream
 * driven by hand. The content is random but drawn from a fixed seed, so every run sees the same
 * bytes.
 */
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
  // compressBound gives the worst-case size; compress2 then writes the real length back into size,
  // and the resize below trims the buffer to it.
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
  // The fixed seed of 7 makes the content the same on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

class ZlibFileComponentTest : public ::testing::Test {
 protected:
  // The package is written first, then every setting is made again on each call, so one loop
  // iteration never inherits another's offset or limit.
  void Unpack(const std::string& package, std::int64_t offset = 0,
              std::int64_t limit = kNoOutputLimit) {
    files.WriteText(kIn, package);
    zlib.SetInputOffset(offset);
    zlib.SetOutputLimit(limit);
    zlib.SetInputFile(kIn);
    zlib.SetOutputFile(kOut);
    zlib.SetCompressionLevel(6);
    zlib.Decompress();
  }
  // Returns 0 when Decompress succeeds, otherwise the number the RunTimeError carries; any other
  // exception type passes through and fails the test.
  int ErrorOf(const std::string& package, std::int64_t offset = 0,
              std::int64_t limit = kNoOutputLimit) {
    try {
      Unpack(package, offset, limit);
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
  // The text after the stream's end is not zlib, so decompression must stop at the end of the
  // stream rather than read on to the end of the file.
  Unpack(Compress(content) + "SIGNATURE-BLOCK-THAT-IS-NOT-ZLIB");
  EXPECT_EQ(files.ReadText(kOut), content);
}

TEST_F(ZlibFileComponentTest, ReplacesALongerExistingOutput) {
  // A 500000-byte output already in place, far longer than the result, shows whether the file is
  // cut short or overwritten in place with a tail of 'x' left behind.
  files.WriteText(kOut, std::string(500000, 'x'));
  Unpack(Compress("short"));
  EXPECT_EQ(files.ReadText(kOut), "short");
}

TEST_F(ZlibFileComponentTest, BadInputRaisesItsErrorNumber) {
  const std::string good = Compress(RandomBytes(200000));
  std::string flipped = good;
  // XOR with a nonzero mask always changes the middle byte, so either the data or its check must
  // fail to decode.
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

TEST_F(ZlibFileComponentTest, StartsAtTheOffsetAndStopsAtTheLimit) {
  const std::string content = RandomBytes(200000);
  const std::string front = "FRONT OF A PACKAGE, NOT ZLIB";
  // The package starts with text that is not zlib, so only an offset equal to front.size() lands
  // on the stream's first byte.
  const std::string package = front + Compress(content);
  // A limit equal to content.size() is the boundary that must pass; the cases below use one byte
  // less, zero, an offset inside the front, and an offset past the end.
  Unpack(package, static_cast<std::int64_t>(front.size()),
         static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(files.ReadText(kOut), content) << "exactly the limit is allowed";
  const struct {
    const char* name;
    std::int64_t offset, limit;
    int error;
  } cases[] = {
      {"limit one byte short", static_cast<std::int64_t>(front.size()),
       static_cast<std::int64_t>(content.size()) - 1, kErrPackageTooLong},
      {"limit zero", static_cast<std::int64_t>(front.size()), 0, kErrPackageTooLong},
      {"offset inside the front", 3, kNoOutputLimit, kErrCorruptPackage},
      {"offset past the end", static_cast<std::int64_t>(package.size()) + 10, kNoOutputLimit,
       kErrInputPastEnd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(package, c.offset, c.limit), c.error) << c.name;
  }
}

// A stream of zeros that packs 1000 to 1: a small package that would
// unpack to far more than its header admits.
TEST_F(ZlibFileComponentTest, ABombNeverWritesMoreThanTheLimit) {
  std::string bomb;
  {
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 9), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string out(1 << 16, '\0');
    // 256 rounds of 1 MiB each give 256 MiB of zeros; only the last round asks for Z_FINISH, so
    // the stream is closed exactly once.
    for (int megabyte = 0; megabyte < 256; ++megabyte) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      stream.avail_in = static_cast<uInt>(zeros.size());
      const int flush = megabyte == 255 ? Z_FINISH : Z_NO_FLUSH;
      // deflate is called again while it fills the whole output buffer, since a full buffer can
      // mean more output is still pending for this round.
      do {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        bomb.append(out.data(), out.size() - stream.avail_out);
      } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
  }
  // Keeping the package under 300 KiB checks that the ratio is high enough for the limit, not the
  // input size, to be what stops the output.
  ASSERT_LT(bomb.size(), 300u * 1024);
  const std::int64_t limit = 100000;
  EXPECT_EQ(ErrorOf(bomb, 0, limit), kErrPackageTooLong);
  // The output file remains after the failure, and its length shows that no more than the limit
  // was written.
  const auto written = files.FileLength(kOut);
  ASSERT_TRUE(written.has_value());
  EXPECT_LE(*written, limit) << "256 MiB of zeros were held to the limit";
}

TEST_F(ZlibFileComponentTest, MissingInputRaisesFileNotFound) {
  // The input path names a file that was never written to the drive.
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
  // The folder c:\\nowhere is never made, unlike c:\\pkg in SetUp, so the output cannot be created
  // there.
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
