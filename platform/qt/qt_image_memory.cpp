#include "platform/qt/qt_image_memory.h"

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

void Populate(const QImage& image, int advice) {
  if (image.isNull()) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(image.constBits());
  const std::uintptr_t first = begin & ~(page - 1);
  const std::uintptr_t end = begin + static_cast<std::uintptr_t>(image.sizeInBytes());
  madvise(reinterpret_cast<void*>(first), end - first, advice);
}

}  // namespace

void PopulateForReading(const QImage& image) { Populate(image, MADV_POPULATE_READ); }

void PopulateForWriting(const QImage& image) { Populate(image, MADV_POPULATE_WRITE); }

}  // namespace kv
