/*
 * Asks the kernel to map, in one madvise call, every page under a memory range, for reading or
 * writing.
 */
#include "platform/linux_memory/page_population.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kv {
namespace {

// Linux 5.14; older kernels refuse them.
#ifndef MADV_POPULATE_READ
constexpr int MADV_POPULATE_READ = 22;
#endif
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

}  // namespace

void PopulatePages(const void* begin, std::size_t bytes, PageUse use) {
  if (begin == nullptr || bytes == 0) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  // Rounds the start down to a page boundary, as madvise needs; e.g. start 0x1010 with 4096-byte
  // pages gives first 0x1000 and length bytes + 0x10.
  const std::uintptr_t first = start & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), start + bytes - first,
          use == PageUse::kRead ? MADV_POPULATE_READ : MADV_POPULATE_WRITE);
}

}  // namespace kv
