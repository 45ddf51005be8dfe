#ifndef KV_TESTS_SUPPORT_SIGNED_DELTA_H_
#define KV_TESTS_SUPPORT_SIGNED_DELTA_H_

#include <zstd.h>

#include <cstdint>
#include <string>

#include "package/delta_header.h"
#include "support/publisher_keys.h"
#include "support/signed_front.h"
#include "tools/package_writer.h"

namespace kv {

// A zstd frame that makes `made` from `reference`.
inline std::string PatchFrame(const std::string& reference, const std::string& made) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_refPrefix(context, reference.data(), reference.size());
  std::string frame(ZSTD_compressBound(made.size()), '\0');
  const std::size_t size =
      ZSTD_compress2(context, frame.data(), frame.size(), made.data(), made.size());
  ZSTD_freeCCtx(context);
  frame.resize(ZSTD_isError(size) ? 0 : size);
  return frame;
}

// The header a publisher signs for a delta from `from` (release
// `from_release`) to `made` (release `release`).
inline DeltaHeader DeltaHeaderFor(const std::string& target_name, const std::string& from,
                                  std::uint64_t from_release, const std::string& made,
                                  std::uint64_t release) {
  DeltaHeader header;
  header.target_name = target_name;
  header.from_release = from_release;
  header.from_sha256 = HeaderFor(target_name, from).sha256;
  header.release = release;
  const PackageHeader made_header = HeaderFor(target_name, made, release);
  header.length = made_header.length;
  header.sha256 = made_header.sha256;
  header.method = std::string(kZstdPatchFromMethod);
  return header;
}

// A delta's front for `header`, signed with `private_pem`, then `frame`.
inline std::string SignedDelta(const DeltaHeader& header, const std::string& frame,
                               const std::string& private_pem = PublisherKeys().private_pem) {
  const std::string text = DeltaHeaderText(header);
  return DeltaFrontBytes(text, SignMessage(private_pem, text)) + frame;
}

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_SIGNED_DELTA_H_
