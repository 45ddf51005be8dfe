#ifndef KV_TESTS_PLATFORM_LINUX_MEMORY_MINOR_FAULTS_H_
#define KV_TESTS_PLATFORM_LINUX_MEMORY_MINOR_FAULTS_H_

#include <sys/mman.h>
#include <sys/resource.h>

#include <cerrno>

namespace kv {

// Page faults the calling thread has taken so far that needed no disk.
inline long MinorFaultsSoFar() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Whether this kernel maps pages ahead on request (Linux 5.14 and later).
inline bool KernelPopulatesAhead() {
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const bool can = madvise(page, 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
  munmap(page, 4096);
  return can;
}

}  // namespace kv

#endif  // KV_TESTS_PLATFORM_LINUX_MEMORY_MINOR_FAULTS_H_
