#include "platform/linux_memory/heap_warm_up.h"

#include <cstdlib>

#include "platform/linux_memory/page_population.h"

namespace kv {
namespace {

// Well below the size from which the C library maps an allocation of its
// own instead of taking it from the heap (128 KiB at the least).
constexpr std::size_t kBlock = 64 * 1024 - 64;

}  // namespace

HeapWarmUp::HeapWarmUp(std::size_t bytes) {
  // The blocks are chained through their first bytes until they are freed.
  void* chain = nullptr;
  for (std::size_t readied = 0; readied < bytes; readied += kBlock) {
    void* block = std::malloc(kBlock);
    if (block == nullptr) break;
    PopulatePages(block, kBlock, PageUse::kWrite);
    *static_cast<void**>(block) = chain;
    chain = block;
  }
  // As large as a block: a small one could come from memory freed earlier
  // rather than from after the blocks. Left unwritten, it costs no memory.
  keeper_ = std::malloc(kBlock);
  // Freed together, the blocks join into one free stretch that later
  // allocations are cut from.
  while (chain != nullptr) {
    void* next = *static_cast<void**>(chain);
    std::free(chain);
    chain = next;
  }
}

HeapWarmUp::~HeapWarmUp() { std::free(keeper_); }

}  // namespace kv
