/*
 * Maps an image's pixel pages in one call before a whole read or write, through PopulatePages with
 * the matching page use.
 */
#include "platform/qt/qt_image_memory.h"

#include "platform/linux_memory/page_population.h"

namespace kv {
namespace {

void Populate(const QImage& image, PageUse use) {
  // A null image has no pixel buffer to map.
  if (image.isNull()) return;
  PopulatePages(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()), use);
}

}  // namespace

void PopulateForReading(const QImage& image) { Populate(image, PageUse::kRead); }

void PopulateForWriting(const QImage& image) { Populate(image, PageUse::kWrite); }

}  // namespace kv
