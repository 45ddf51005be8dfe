// The programs' load-configuration directory, whose one job here is the
// DependentLoadFlags field: the DLLs the program imports are then looked up
// in the system folder only, never in the program's own folder, so a DLL
// dropped beside the program is not loaded in its place. The linker points
// the image's load-configuration entry at the symbol by its name.
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace {

// The directory up to the safe-exception-handler fields, as the loader
// reads it; the system headers of this tool chain end it before the field
// that became DependentLoadFlags.
struct LoadConfigDirectory {
  std::uint32_t size;
  std::uint32_t time_date_stamp;
  std::uint16_t major_version;
  std::uint16_t minor_version;
  std::uint32_t global_flags_clear;
  std::uint32_t global_flags_set;
  std::uint32_t critical_section_default_timeout;
  std::uintptr_t decommit_free_block_threshold;
  std::uintptr_t decommit_total_free_threshold;
  std::uintptr_t lock_prefix_table;
  std::uintptr_t maximum_allocation_size;
  std::uintptr_t virtual_memory_threshold;
#ifdef _WIN64
  std::uintptr_t process_affinity_mask;
  std::uint32_t process_heap_flags;
#else
  std::uint32_t process_heap_flags;
  std::uintptr_t process_affinity_mask;
#endif
  std::uint16_t csd_version;
  std::uint16_t dependent_load_flags;
  std::uintptr_t edit_list;
  std::uintptr_t security_cookie;
  std::uintptr_t se_handler_table;
  std::uintptr_t se_handler_count;
};

#ifdef _WIN64
static_assert(offsetof(LoadConfigDirectory, dependent_load_flags) == 78);
static_assert(sizeof(LoadConfigDirectory) == 112);
#else
static_assert(offsetof(LoadConfigDirectory, dependent_load_flags) == 54);
static_assert(sizeof(LoadConfigDirectory) == 72);
#endif

}  // namespace

extern "C" {
extern const LoadConfigDirectory _load_config_used;
__attribute__((used)) const LoadConfigDirectory _load_config_used = {
    sizeof(LoadConfigDirectory), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    LOAD_LIBRARY_SEARCH_SYSTEM32, 0, 0, 0, 0};
}
