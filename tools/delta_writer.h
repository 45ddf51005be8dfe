#ifndef KV_TOOLS_DELTA_WRITER_H_
#define KV_TOOLS_DELTA_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "package/delta_header.h"

namespace kv {

// The publisher's side of deltas (package/delta_header.h). Failures raise
// kv::RunTimeError with a description fit for the tool's user.

// Makes and signs a delta from the installed release's package
// (`old_package_path`: its header gives the release and digest the delta
// starts from; its content, unpacked and checked against that header, is
// the reference) to `new_file_path`, as release `release`, which must be
// above the package's. Both files may be at most kMaxPatchFileSize bytes.
// Returns the header it signed.
DeltaHeader MakeDelta(const std::string& old_package_path, const std::string& new_file_path,
                      const std::string& target_name, const std::string& private_pem,
                      const std::string& output_path, std::uint64_t release);

struct DeltaVerifyReport {
  bool good = false;
  std::optional<DeltaHeader> header;  // when the front could be read
  std::string problem;                // why it is not good
};

// Checks a delta's front as the installer does (the layout, the header,
// the target, the signature). Given the installed file, also checks that
// the delta starts from it, applies it no further than the signed length
// (into `apply_path` when given, else only counted and digested) and
// checks the made file against the header.
DeltaVerifyReport VerifyDelta(const std::string& delta_path, const std::string& target_name,
                              const std::string& public_key,
                              const std::optional<std::string>& installed_path,
                              const std::optional<std::string>& apply_path);

// True when the file begins with the delta magic (false when it cannot be
// read: the caller reports that).
bool IsDeltaFile(const std::string& path);

}  // namespace kv

#endif  // KV_TOOLS_DELTA_WRITER_H_
