/*
 * Rebuilds a file from a reference held in memory and a zstd patch read from a file. The reference
 * is attached as a prefix dictionary, then the patch is decompressed in chunks of the library's
 * suggested sizes, with each output piece checked against the limit before it is written.
 */
#include "platform/zstd/zstd_patch.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <memory>
#include <vector>

#include "common/run_time_error.h"
#include "platform/patch_component.h"

namespace kv {
namespace {

struct DCtxFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

[[noreturn]] void Raise(ErrorNumber number) {
  throw RunTimeError(number, DefaultErrorDescription(number));
}

// A window past the cap set below gives kErrDeltaTooLarge, allocation failure gives
// kErrOutOfMemory, and any other zstd error gives kErrCorruptDelta.
void Check(std::size_t result) {
  if (!ZSTD_isError(result)) return;
  switch (ZSTD_getErrorCode(result)) {
    case ZSTD_error_frameParameter_windowTooLarge:
      Raise(kErrDeltaTooLarge);
    case ZSTD_error_memory_allocation:
      Raise(kErrOutOfMemory);
    default:
      Raise(kErrCorruptDelta);
  }
}

}  // namespace

std::int64_t ApplyZstdPatch(std::string_view reference, InputFile& patch, OutputFile& out,
                            std::int64_t limit) {
  const std::unique_ptr<ZSTD_DCtx, DCtxFree> context(ZSTD_createDCtx());
  if (!context) Raise(kErrOutOfMemory);
  // Frames asking for a larger window are refused rather than allocated.
  Check(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kPatchWindowLogMax));
  // Referenced, not copied: the reference stays in the caller's memory.
  Check(ZSTD_DCtx_refPrefix(context.get(), reference.data(), reference.size()));

  std::vector<char> input(ZSTD_DStreamInSize());
  std::vector<char> output(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{input.data(), 0, 0};
  std::int64_t written = 0;
  for (;;) {
    // Refilled only once the previous read is consumed; an empty read means the patch ends
    // mid-frame.
    if (in.pos == in.size) {
      const std::size_t got = patch.Read(input.data(), input.size());
      if (got == 0) {
        throw RunTimeError(kErrInputPastEnd, "The delta ends before its patch does");
      }
      in = ZSTD_inBuffer{input.data(), got, 0};
    }
    ZSTD_outBuffer piece{output.data(), output.size(), 0};
    const std::size_t left = ZSTD_decompressStream(context.get(), &piece, &in);
    Check(left);
    // A negative limit means no limit; the subtraction form keeps the check from overflowing.
    if (limit >= 0 && static_cast<std::int64_t>(piece.pos) > limit - written) {
      Raise(kErrPackageTooLong);
    }
    if (piece.pos > 0) {
      out.Write(output.data(), piece.pos);
      written += static_cast<std::int64_t>(piece.pos);
    }
    // 0: the frame is complete and flushed.
    if (left == 0) return written;
  }
}

}  // namespace kv
