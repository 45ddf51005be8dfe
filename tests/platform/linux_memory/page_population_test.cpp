#include "platform/linux_memory/page_population.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/linux_memory/minor_faults.h"

namespace kv {
namespace {

class PopulatePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!KernelPopulatesAhead()) GTEST_SKIP() << "this kernel maps pages only as they are touched";
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    memory_ = static_cast<char*>(mmap(nullptr, kPages * page_, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory_, MAP_FAILED);
  }
  void TearDown() override {
    if (memory_ != nullptr && memory_ != MAP_FAILED) munmap(memory_, kPages * page_);
  }

  // Faults taken while reading or writing one byte in each page of
  // [first, first + count). Uninstrumented: a sanitizer's checks would
  // add faults of their own on its bookkeeping memory.
  __attribute__((no_sanitize_address)) long FaultsTouching(std::size_t first, std::size_t count, PageUse use = PageUse::kWrite) {
    const long before = MinorFaultsSoFar();
    auto* bytes = static_cast<volatile char*>(memory_);
    for (std::size_t i = first; i < first + count; ++i) {
      if (use == PageUse::kWrite) {
        bytes[i * page_] = 1;
      } else {
        static_cast<void>(bytes[i * page_]);
      }
    }
    return MinorFaultsSoFar() - before;
  }

  static constexpr std::size_t kPages = 64;
  std::size_t page_ = 4096;
  char* memory_ = nullptr;
};

TEST_F(PopulatePagesTest, MappedPagesAreUsedWithoutAFaultEach) {
  for (const PageUse use : {PageUse::kWrite, PageUse::kRead}) {
    SCOPED_TRACE(use == PageUse::kWrite ? "written" : "read");
    // Fresh pages again: the mapping's contents are dropped.
    madvise(memory_, kPages * page_, MADV_DONTNEED);
    EXPECT_EQ(FaultsTouching(0, kPages, use), static_cast<long>(kPages));
    madvise(memory_, kPages * page_, MADV_DONTNEED);
    PopulatePages(memory_, kPages * page_, use);
    EXPECT_EQ(FaultsTouching(0, kPages, use), 0);
  }
}

TEST_F(PopulatePagesTest, CoversEveryPageTheRangeTouchesAndNoMore) {
  // From the middle of the second page to the middle of the fourth: pages
  // one to three are mapped, the rest come in as they are touched.
  PopulatePages(memory_ + page_ + page_ / 2, 2 * page_, PageUse::kWrite);
  EXPECT_EQ(FaultsTouching(1, 3), 0);
  EXPECT_EQ(FaultsTouching(0, 1), 1);
  EXPECT_EQ(FaultsTouching(4, 4), 4);
}

TEST_F(PopulatePagesTest, LeavesWhatTheMemoryHoldsAndIgnoresNothingToDo) {
  std::memset(memory_, 0x5A, 3 * page_);
  PopulatePages(memory_, 3 * page_, PageUse::kWrite);
  PopulatePages(memory_, 3 * page_, PageUse::kRead);
  PopulatePages(nullptr, page_, PageUse::kWrite);
  PopulatePages(memory_, 0, PageUse::kWrite);
  for (std::size_t i = 0; i < 3 * page_; ++i) ASSERT_EQ(memory_[i], 0x5A) << i;
}

}  // namespace
}  // namespace kv
