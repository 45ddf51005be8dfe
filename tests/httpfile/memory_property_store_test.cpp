/*
 * Checks that MemoryPropertyStore drops a key once it is written back to its default, so Entries
 * becomes empty while Read still returns that default.
 */
#include "httpfile/memory_property_store.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(MemoryPropertyStore, KeepsNoEntryForAValueEqualToItsDefault) {
  MemoryPropertyStore store;
  store.Write("Port", std::int32_t{81}, std::int32_t{80});
  EXPECT_EQ(store.Read("Port", std::int32_t{80}), Variant{std::int32_t{81}});
  store.Write("Port", std::int32_t{80}, std::int32_t{80});
  EXPECT_TRUE(store.Entries().empty());
  EXPECT_EQ(store.Read("Port", std::int32_t{80}), Variant{std::int32_t{80}});
}

}  // namespace
}  // namespace kv
