#ifndef KV_PLATFORM_PATCH_COMPONENT_H_
#define KV_PLATFORM_PATCH_COMPONENT_H_

#include <cstdint>
#include <string>

namespace kv {

// The most a patch may make the decoder hold: a window of 2^27 bytes
// (128 MiB). A patch whose frame asks for more is refused before anything
// is allocated for it.
inline constexpr int kPatchWindowLogMax = 27;
// The largest installed file a patch may start from (it is read into
// memory whole, as the patch's reference) and the largest file it may
// make (a larger one would not fit the window).
inline constexpr std::int64_t kMaxPatchFileSize = std::int64_t{1} << kPatchWindowLogMax;

struct PatchJob {
  std::string reference_path;     // the installed file the patch starts from
  std::string patch_path;         // the file holding the patch stream
  std::int64_t patch_offset = 0;  // where the stream begins in it
  std::string output_path;        // created or replaced
  // The most bytes the output may get; no limit when negative.
  std::int64_t output_limit = -1;
};

// Makes a new file from an installed one and a patch stream, streaming the
// output (flushed to disk before it returns: the installer puts it in
// place of a program right after).
class PatchComponent {
 public:
  virtual ~PatchComponent() = default;
  // Raises a run-time error for any failure: 53 for a missing reference or
  // patch file, 62 for a patch stream cut short, 32003 for a stream that
  // is not a valid patch or does not fit the reference, 32002 (with at
  // most `output_limit` bytes written) for output past the limit, 32004
  // for a reference or a window above the bounds, and the file system's
  // numbers for the output.
  virtual void Apply(const PatchJob& job) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_PATCH_COMPONENT_H_
