/*
 * Computes SHA-256 on the x86 SHA instructions. CpuSha256 collects input into 64-byte blocks and
 * passes runs of whole blocks to HashBlocks, which keeps the eight state words in two registers
 * and does 64 rounds per block. Finish adds the padding and the bit length, then writes the state
 * out. NewCpuSha256 returns nothing when the processor lacks the instructions.
 */
#include "platform/cng/cpu_sha256.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kv {
namespace {

constexpr std::size_t kBlock = 64;

// alignas(16) is needed because each group reads four entries with an aligned load, at byte
// offsets that are multiples of 16.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

bool ProcessorHasShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid fails when the leaf is beyond what the processor reports, and that counts as no
  // support.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0;
  const bool sse41 = (c & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  // SSSE3 and SSE4.1 are also required, for the shuffle, align and blend instructions used around
  // the SHA ones.
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}

// The state comes and goes in its plain order; the instructions work on it
// rearranged as ABEF and CDGH.
__attribute__((target("sha,sse4.1,ssse3"))) void HashBlocks(std::uint32_t state[8],
                                                            const unsigned char* data,
                                                            std::size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i efgh =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += kBlock) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    // The schedule's last sixteen words, four to a register.
    __m128i words[4];
    // Each group covers four rounds (two sha256rnds2 calls of two rounds each), so sixteen groups
    // make the 64 rounds.
    for (int group = 0; group < 16; ++group) {
      __m128i w;
      if (group < 4) {
        w = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byte_swap);
      } else {
        // words is a ring of four registers: slot group % 4 holds the words from four groups back,
        // and the new group overwrites it.
        const __m128i& back4 = words[group % 4];
        const __m128i& back3 = words[(group + 1) % 4];
        const __m128i& back2 = words[(group + 2) % 4];
        const __m128i& back1 = words[(group + 3) % 4];
        w = _mm_sha256msg1_epu32(back4, back3);
        w = _mm_add_epi32(w, _mm_alignr_epi8(back1, back2, 4));
        w = _mm_sha256msg2_epu32(w, back1);
      }
      words[group % 4] = w;
      __m128i message =
          _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    // Adds the state from before the block back in, as SHA-256 does after each block's rounds.
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

class CpuSha256 : public Sha256 {
 public:
  void Update(std::string_view bytes) override {
    if (bytes.empty()) return;
    length_ += bytes.size();
    // Fills a partial block first. For example, with 10 bytes pending and 100 arriving, 54
    // complete the block, it is hashed, and the other 46 go on below.
    if (pending_ > 0) {
      const std::size_t take = std::min(kBlock - pending_, bytes.size());
      std::memcpy(buffer_ + pending_, bytes.data(), take);
      pending_ += take;
      bytes.remove_prefix(take);
      // Too little to fill the block: everything is buffered and nothing is hashed yet.
      if (pending_ < kBlock) return;
      HashBlocks(state_, buffer_, 1);
      pending_ = 0;
    }
    const std::size_t whole = bytes.size() / kBlock;
    if (whole > 0) {
      HashBlocks(state_, reinterpret_cast<const unsigned char*>(bytes.data()), whole);
      bytes.remove_prefix(whole * kBlock);
    }
    // The remainder is always under 64 bytes and waits in buffer_ for the next Update or Finish.
    std::memcpy(buffer_, bytes.data(), bytes.size());
    pending_ = bytes.size();
  }

  std::string Finish() override {
    const std::uint64_t bits = length_ * 8;
    unsigned char tail[2 * kBlock] = {};
    std::memcpy(tail, buffer_, pending_);
    // The 0x80 byte always fits, since pending_ is at most 63.
    tail[pending_] = 0x80;
    // The marker and the 8-byte length must fit after the data: 55 pending bytes fit in one block,
    // while 56 need two.
    const std::size_t tail_size = pending_ + 1 + 8 <= kBlock ? kBlock : 2 * kBlock;
    // The bit length is written big-endian into the last eight bytes of the padded tail.
    for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    HashBlocks(state_, tail, tail_size / kBlock);
    std::string digest(32, '\0');
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<char>(state_[i] >> (24 - 8 * j));
    }
    return digest;
  }

 private:
  std::uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char buffer_[kBlock] = {};
  std::size_t pending_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::unique_ptr<Sha256> NewCpuSha256() {
  static const bool available = ProcessorHasShaInstructions();
  if (!available) return nullptr;
  return std::make_unique<CpuSha256>();
}

}  // namespace kv
