#ifndef KV_PLATFORM_QT_QT_IMAGE_MEMORY_H_
#define KV_PLATFORM_QT_QT_IMAGE_MEMORY_H_

#include <QImage>

namespace kv {

// Pictures that are drawn whole at once: their pages are mapped in one call
// ahead of use (platform/linux_memory/page_population.h).

// Maps the pages of an image's pixels (such as a picture built into the
// program) ahead of reading them.
void PopulateForReading(const QImage& image);

// The same ahead of writing the whole of an image that is about to be drawn
// over, such as a window's fresh backing store.
void PopulateForWriting(const QImage& image);

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_IMAGE_MEMORY_H_
