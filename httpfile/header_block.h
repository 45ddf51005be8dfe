#ifndef KV_HTTPFILE_HEADER_BLOCK_H_
#define KV_HTTPFILE_HEADER_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The probe's header buffer: 1024 characters, so a block of up to 1023
// characters fits with its closing NUL.
inline constexpr std::size_t kHeaderBufferSize = 1024;

// The buffer as the raw header query leaves it: `block`, a NUL, blanks up
// to the buffer size. Nothing when the block does not fit.
std::optional<std::string> FillHeaderBuffer(std::string_view block);

// The value after the first occurrence of `lower_name_colon_blank`
// ("content-length: ") found without regard to letter case anywhere in
// `buffer`, up to the next CR LF (or the NUL when no CR LF follows), as
// written. Nothing when the name does not occur.
std::optional<std::string> FindHeaderValue(std::string_view buffer,
                                           std::string_view lower_name_colon_blank);

// A Content-Length value: blanks, an optional sign and decimal digits,
// blanks. Raises 13 for anything else (empty included), 6 outside the
// signed 32-bit range.
std::int32_t DecimalTextToInteger32(std::string_view text);

// True when the buffer holds one of the two status lines that mean the
// file is missing (matched exactly, letter case included).
bool NamesMissingFile(std::string_view buffer);

}  // namespace kv

#endif  // KV_HTTPFILE_HEADER_BLOCK_H_
