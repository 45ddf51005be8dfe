#ifndef KV_PLATFORM_ZSTD_ZSTD_PATCH_COMPONENT_H_
#define KV_PLATFORM_ZSTD_ZSTD_PATCH_COMPONENT_H_

#include "platform/file_system.h"
#include "platform/patch_component.h"

namespace kv {

// The patch component over zstd's patch-from frames. The reference file is
// read into memory whole (at most kMaxPatchFileSize bytes), and the
// decoder's window is held to kPatchWindowLogMax: at most about 256 MiB in
// all, for a program of the largest size; twice the program's size below
// that.
class ZstdPatchComponent : public PatchComponent {
 public:
  explicit ZstdPatchComponent(FileSystem& files) : files_(files) {}
  void Apply(const PatchJob& job) override;

 private:
  FileSystem& files_;
};

}  // namespace kv

#endif  // KV_PLATFORM_ZSTD_ZSTD_PATCH_COMPONENT_H_
