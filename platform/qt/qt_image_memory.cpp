#include "platform/qt/qt_image_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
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

struct Mapping {
  void* address;
  std::size_t length;
};

void Unmap(void* info) {
  auto* mapping = static_cast<Mapping*>(info);
  munmap(mapping->address, mapping->length);
  delete mapping;
}

}  // namespace

QImage PopulatedImage(QSize size, QImage::Format format) {
  const QImage shape(1, 1, format);
  if (size.isEmpty() || shape.isNull()) return QImage(size, format);
  // The line length QImage itself would choose: 32-bit aligned.
  const qsizetype bytes_per_line = ((qsizetype{size.width()} * shape.depth() + 31) / 32) * 4;
  const std::size_t length = static_cast<std::size_t>(bytes_per_line) * size.height();
  void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (address == MAP_FAILED) return QImage(size, format);
  return QImage(static_cast<uchar*>(address), size.width(), size.height(), bytes_per_line, format,
                &Unmap, new Mapping{address, length});
}

void PopulateForReading(const QImage& image) { Populate(image, MADV_POPULATE_READ); }

void PopulateForWriting(const QImage& image) { Populate(image, MADV_POPULATE_WRITE); }

}  // namespace kv
