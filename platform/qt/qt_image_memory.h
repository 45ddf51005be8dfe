#ifndef KV_PLATFORM_QT_QT_IMAGE_MEMORY_H_
#define KV_PLATFORM_QT_QT_IMAGE_MEMORY_H_

#include <QImage>

namespace kv {

// Pictures that are drawn whole at once: their memory is mapped in one call
// instead of one page fault per page as it is first touched. On virtual
// machines a page fault costs as much as drawing the page. Best effort:
// where the system cannot, the pages come in as they are touched.

// Maps the pages of an image's pixels (such as a picture built into the
// program) ahead of reading them.
void PopulateForReading(const QImage& image);

// The same ahead of writing the whole of an image that is about to be drawn
// over, such as a window's fresh backing store.
void PopulateForWriting(const QImage& image);

}  // namespace kv

#endif  // KV_PLATFORM_QT_QT_IMAGE_MEMORY_H_
