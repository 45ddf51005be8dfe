/*
 * Applies a zstd patch job in a fixed order. It reads the reference file whole into memory under
 * the kMaxPatchFileSize bound, opens the patch and skips to the frame's offset, then decodes into
 * the output file and syncs it. A reference that is too large raises before the output file is
 * opened.
 */
#include "platform/zstd/zstd_patch_component.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/run_time_error.h"
#include "platform/zstd/zstd_patch.h"

namespace kv {
namespace {

// The whole reference; refused (32004) past the bound, counted as it is
// read, so a file that grows meanwhile is held to it too.
std::string ReadReference(FileSystem& files, const std::string& path) {
  const auto in = files.OpenForRead(path);
  constexpr auto kBound = static_cast<std::size_t>(kMaxPatchFileSize);
  std::string bytes;
  if (const auto length = files.FileLength(path)) {
    // The length is only a capacity hint, capped at the bound; the read loop below still counts
    // every byte.
    bytes.reserve(std::min(static_cast<std::size_t>(*length), kBound));
  }
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    const std::size_t got = in->Read(buffer.data(), buffer.size());
    if (got == 0) return bytes;
    // Written as a subtraction because bytes.size() never passes kBound, so it cannot wrap. For
    // example, with a bound of 10, holding 8 and reading 3, 3 > 2 raises.
    if (got > kBound - bytes.size()) {
      throw RunTimeError(kErrDeltaTooLarge, DefaultErrorDescription(kErrDeltaTooLarge));
    }
    bytes.append(buffer.data(), got);
  }
}

void Skip(InputFile& in, std::int64_t count) {
  std::array<char, 4096> buffer{};
  while (count > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count, buffer.size()));
    const std::size_t got = in.Read(buffer.data(), want);
    // A patch shorter than its offset raises here; a zero or negative offset reads nothing.
    if (got == 0) throw RunTimeError(kErrInputPastEnd, DefaultErrorDescription(kErrInputPastEnd));
    count -= static_cast<std::int64_t>(got);
  }
}

}  // namespace

void ZstdPatchComponent::Apply(const PatchJob& job) {
  const std::string reference = ReadReference(files_, job.reference_path);
  const auto patch = files_.OpenForRead(job.patch_path);
  Skip(*patch, job.patch_offset);
  const auto out = files_.OpenForWrite(job.output_path, false);
  ApplyZstdPatch(reference, *patch, *out, job.output_limit);
  // Sync is reached only when ApplyZstdPatch returns without raising.
  out->Sync();
}

}  // namespace kv
