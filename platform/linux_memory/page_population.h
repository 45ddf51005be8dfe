#ifndef KV_PLATFORM_LINUX_MEMORY_PAGE_POPULATION_H_
#define KV_PLATFORM_LINUX_MEMORY_PAGE_POPULATION_H_

#include <cstddef>

namespace kv {

// Memory about to be used whole is mapped in one call instead of a page
// fault per page as it is first touched: on virtual machines a page fault
// costs as much as the work done on the page. Best effort: where the system
// cannot (kernels before 5.14), the pages come in as they are touched.

enum class PageUse { kRead, kWrite };

// Maps every page that holds part of [begin, begin + bytes). The memory must
// be mapped already (the program's own); its contents stay as they are.
void PopulatePages(const void* begin, std::size_t bytes, PageUse use);

}  // namespace kv

#endif  // KV_PLATFORM_LINUX_MEMORY_PAGE_POPULATION_H_
