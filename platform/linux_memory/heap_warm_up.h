#ifndef KV_PLATFORM_LINUX_MEMORY_HEAP_WARM_UP_H_
#define KV_PLATFORM_LINUX_MEMORY_HEAP_WARM_UP_H_

#include <cstddef>

namespace kv {

// Readies heap memory the calling thread is about to allocate: `bytes` of
// it are mapped now, a few calls in all, rather than a page fault for every
// page the thread's allocations first touch. The memory goes back to the
// heap as free memory and is kept from being returned to the system while
// this object lives; afterwards the heap may shrink as usual.
//
// For a start-up, where a program allocates a known amount in many small
// pieces: the heap of the thread that creates the object (each thread may
// allocate from a heap of its own).
class HeapWarmUp {
 public:
  explicit HeapWarmUp(std::size_t bytes);
  ~HeapWarmUp();
  HeapWarmUp(const HeapWarmUp&) = delete;
  HeapWarmUp& operator=(const HeapWarmUp&) = delete;

 private:
  // An allocation made after the readied memory, so that memory does not
  // border the heap's free end, which is what goes back to the system.
  void* keeper_ = nullptr;
};

}  // namespace kv

#endif  // KV_PLATFORM_LINUX_MEMORY_HEAP_WARM_UP_H_
