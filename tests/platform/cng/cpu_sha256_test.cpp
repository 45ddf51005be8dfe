// SHA-256 on the processor's instructions against CNG's own, over lengths
// around the block and padding edges, fed whole and in uneven pieces with
// empty ones between.

#include "platform/cng/cpu_sha256.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kv {
namespace {

std::string CngDigest(const std::string& bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::string digest(32, '\0');
  EXPECT_GE(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0), 0);
  EXPECT_GE(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), 0);
  EXPECT_GE(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                           static_cast<ULONG>(bytes.size()), 0),
            0);
  EXPECT_GE(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0), 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return digest;
}

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

TEST(CpuSha256, MatchesCngAtEveryBlockAndPaddingEdgeWholeAndInPieces) {
  if (NewCpuSha256() == nullptr) GTEST_SKIP() << "this processor has no SHA instructions";
  const std::size_t sizes[] = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65536, 100003};
  const std::size_t pieces[] = {1, 7, 63, 64, 65, 4096, 0 /* whole */};
  for (const std::size_t size : sizes) {
    const std::string bytes = Bytes(size);
    const std::string expected = CngDigest(bytes);
    for (const std::size_t piece : pieces) {
      if (piece == 1 && size > 4096) continue;
      auto digest = NewCpuSha256();
      const std::size_t step = piece == 0 ? (size == 0 ? 1 : size) : piece;
      for (std::size_t at = 0; at < size; at += step) {
        digest->Update(std::string_view(bytes).substr(at, step));
        digest->Update({});  // an empty piece keeps what is pending
      }
      EXPECT_EQ(digest->Finish(), expected) << size << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace kv
