/*
 * Checks ResumeOffset, which works out how far into a partly kept package a download may carry on.
 * A PartialDownload gives it the local and server lengths, the first bytes of each, and how many
 * leading server bytes are proven. The table expects the local length back only when the local
 * file is shorter than a known server size and matches the proven front byte for byte. Every other
 * case gives 0, so the download starts over. The second test expects 0 when either sample of first
 * bytes is too short to cover the span that has to be compared.
 */
#include "launcher/package_resume.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// A server package of 1000 bytes whose proven front is its first 100.
const std::string kServer = std::string(100, 'F') + std::string(900, 'd');
constexpr std::size_t kFront = 100;

// Flips the lowest bit of one byte, so the copy differs from the original at exactly that position
// and nowhere else; `at` must lie inside `bytes`.
std::string Changed(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  return bytes;
}

// Only the front is compared. Flipping byte 99, the front's last byte, gives 0, while flipping
// byte 300 still resumes at 500.
TEST(ResumeOffsetTest, ContinuesOnlyAShorterFileThatStartsWithTheServersProvenFront) {
  const struct {
    const char* name;
    std::string local;
    std::int64_t server_size;
    std::size_t front;  // 0: the server's front is not proven
    std::int64_t expected;
  } cases[] = {
      {"cut inside the front", kServer.substr(0, 40), 1000, kFront, 40},
      {"cut one byte into the front", kServer.substr(0, 1), 1000, kFront, 1},
      {"cut right after the front", kServer.substr(0, 100), 1000, kFront, 100},
      {"cut in the middle", kServer.substr(0, 500), 1000, kFront, 500},
      {"one byte short", kServer.substr(0, 999), 1000, kFront, 999},
      // The content is held to the signed digest when it is unpacked.
      {"other bytes after the front", Changed(kServer.substr(0, 500), 300), 1000, kFront, 500},
      {"nothing kept", "", 1000, kFront, 0},
      {"already whole", kServer, 1000, kFront, 0},
      {"longer than the server's", kServer + "x", 1000, kFront, 0},
      {"another front inside the front", Changed(kServer.substr(0, 40), 39), 1000, kFront, 0},
      {"another front, cut after it", Changed(kServer.substr(0, 500), 0), 1000, kFront, 0},
      {"another front's last byte", Changed(kServer.substr(0, 500), 99), 1000, kFront, 0},
      {"server front not proven", kServer.substr(0, 500), 1000, 0, 0},
      {"server size unknown", kServer.substr(0, 500), -1, kFront, 0},
  };
  for (const auto& c : cases) {
    PartialDownload download;
    download.local_length = static_cast<std::int64_t>(c.local.size());
    download.server_size = c.server_size;
    // A sample of 300 bytes covers the 100-byte front in every case; a shorter local file, such as
    // the 40-byte one, gives all it has.
    download.local_first_bytes = std::string_view(c.local).substr(0, 300);
    download.server_first_bytes = std::string_view(kServer).substr(0, 300);
    download.server_front_length = c.front;
    EXPECT_EQ(ResumeOffset(download), c.expected) << c.name;
  }
}

TEST(ResumeOffsetTest, FirstBytesThatDoNotReachTheComparedLengthAreADoubt) {
  const struct {
    const char* name;
    std::size_t local_first, server_first;
  } cases[] = {
      {"local bytes read short", 50, 300},
      {"server bytes end inside its front", 300, 99},
  };
  for (const auto& c : cases) {
    PartialDownload download;
    download.local_length = 500;
    download.server_size = 1000;
    // The local file is 500 bytes long, so 100 bytes have to be compared. A sample of 50 local
    // bytes or 99 server bytes falls short of that, and the result is 0 rather than a match over a
    // shorter span.
    download.local_first_bytes = std::string_view(kServer).substr(0, c.local_first);
    download.server_first_bytes = std::string_view(kServer).substr(0, c.server_first);
    download.server_front_length = kFront;
    EXPECT_EQ(ResumeOffset(download), 0) << c.name;
  }
}

}  // namespace
}  // namespace kv
