#ifndef KV_LAUNCHER_PACKAGE_RESUME_H_
#define KV_LAUNCHER_PACKAGE_RESUME_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv {

// What is known of a package download that may have been cut short: the
// local package file and the server's package.
struct PartialDownload {
  std::int64_t local_length = 0;  // bytes in the local package file
  std::int64_t server_size = -1;  // the server's size; -1 when unknown
  // The first bytes of each file, as many as a package's front can take
  // (fewer when the file is shorter).
  std::string_view local_first_bytes;
  std::string_view server_first_bytes;
  // Where the zlib stream starts in the server's package, whose front the
  // caller has proven the publisher's for this target; 0 when it could not.
  std::size_t server_front_length = 0;
};

// The offset from which the download may continue, or 0 to fetch the whole
// package again. It continues only when the local file is shorter than the
// server's package and starts with that very package's bytes: its front,
// as far as the local file reaches, is byte for byte the server's proven
// front (same header, so the same release, and the same signature). A
// front from another release, an unproven one, an unknown size or a local
// file that is already as long all start from zero, so a continued file is
// never a splice of two packages.
std::int64_t ResumeOffset(const PartialDownload& download);

}  // namespace kv

#endif  // KV_LAUNCHER_PACKAGE_RESUME_H_
