#include "platform/linux_memory/heap_warm_up.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/linux_memory/minor_faults.h"

namespace kv {
namespace {

constexpr std::size_t kPiece = 200;
constexpr std::size_t kUsed = 3 * 1024 * 1024;

// Allocates `kUsed` bytes in small pieces and writes each, as a start-up
// does; returns the faults taken meanwhile and frees the pieces.
long FaultsAllocatingInSmallPieces() {
  std::vector<void*> pieces;
  pieces.reserve(kUsed / kPiece);
  const long before = MinorFaultsSoFar();
  for (std::size_t i = 0; i < kUsed / kPiece; ++i) {
    auto* piece = static_cast<volatile char*>(std::malloc(kPiece));
    piece[0] = 1;
    piece[kPiece - 1] = 1;
    pieces.push_back(const_cast<char*>(piece));
  }
  const long faults = MinorFaultsSoFar() - before;
  for (void* piece : pieces) std::free(piece);
  return faults;
}

TEST(HeapWarmUpTest, SmallAllocationsOfTheThreadFindTheirPagesMapped) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory from being reused at once";
#endif
  if (!KernelPopulatesAhead()) GTEST_SKIP() << "this kernel maps pages only as they are touched";
  // Each on a thread of its own, as the program uses it: a fresh thread
  // gets a heap of its own, with no memory mapped yet.
  long cold = 0;
  std::thread([&] { cold = FaultsAllocatingInSmallPieces(); }).join();
  long warm = 0;
  std::thread([&] {
    const HeapWarmUp heap(kUsed + 512 * 1024);
    warm = FaultsAllocatingInSmallPieces();
  }).join();
  // 3 MiB is 768 pages: without the warm-up nearly every one faults.
  EXPECT_GT(cold, 500);
  EXPECT_LT(warm, 40);
}

TEST(HeapWarmUpTest, ReadiesNothingForNothingAndLeavesTheHeapUsable) {
  { const HeapWarmUp none(0); }
  {
    const HeapWarmUp some(100 * 1024);
    void* piece = std::malloc(1000);
    ASSERT_NE(piece, nullptr);
    std::free(piece);
  }
  std::vector<char> after(1 << 20, 'x');
  EXPECT_EQ(after.back(), 'x');
}

}  // namespace
}  // namespace kv
