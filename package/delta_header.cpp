/*
 * Writes and strictly reads the signed front of a delta, using the shared layout and line readers
 * from header_fields. DeltaHeaderText and ParseDeltaHeaderText round-trip every header the parser
 * accepts. ReadDeltaFront returns a front only when both the layout split and the header parse
 * succeed. ResultingPackageHeader and KeptCopyHeader turn a delta into the full package header of
 * the release it makes, so installed state looks the same whichever kind delivered it.
 */
#include "package/delta_header.h"

#include "package/header_fields.h"

namespace kv {

// Digests go out as lower-case hex, which is what ParseHeaderHex demands, and the version always
// comes from kDeltaFormatVersion, never from the header passed in.
std::string DeltaHeaderText(const DeltaHeader& header) {
  return "kvdelta " + std::to_string(kDeltaFormatVersion) + "\ntarget " + header.target_name +
         "\nfrom-release " + std::to_string(header.from_release) + "\nfrom-sha256 " +
         LowerHex(header.from_sha256) + "\nrelease " + std::to_string(header.release) +
         "\nlength " + std::to_string(header.length) + "\nsha256 " + LowerHex(header.sha256) +
         "\nmethod " + header.method + "\n";
}

// Each TakeHeaderLine consumes one line from the front of `text`, so the keys must come in exactly
// the written order; a missing, reordered or repeated key fails at its own step.
std::optional<DeltaHeader> ParseDeltaHeaderText(std::string_view text) {
  const auto version = TakeHeaderLine(text, "kvdelta");
  if (!version || *version != std::to_string(kDeltaFormatVersion)) return std::nullopt;
  DeltaHeader header;

  const auto target = TakeHeaderLine(text, "target");
  if (!target || !IsHeaderTargetName(*target)) return std::nullopt;
  header.target_name = std::string(*target);

  // Any 64-bit value parses here, but the release check below then needs a larger release, so a
  // from-release of UINT64_MAX can never be accepted.
  const auto from_release = TakeHeaderLine(text, "from-release");
  const auto from_release_value =
      from_release ? ParseHeaderDecimal(*from_release, UINT64_MAX) : std::nullopt;
  if (!from_release_value) return std::nullopt;
  header.from_release = *from_release_value;

  const auto from_sha = TakeHeaderLine(text, "from-sha256");
  auto from_digest = from_sha ? ParseHeaderHex(*from_sha, 32) : std::nullopt;
  if (!from_digest) return std::nullopt;
  header.from_sha256 = std::move(*from_digest);

  const auto release = TakeHeaderLine(text, "release");
  const auto release_value = release ? ParseHeaderDecimal(*release, UINT64_MAX) : std::nullopt;
  // A delta only ever leads forward; anything else could only undo a fix.
  if (!release_value || *release_value <= header.from_release) return std::nullopt;
  header.release = *release_value;

  const auto length = TakeHeaderLine(text, "length");
  const auto length_value = length ? ParseHeaderDecimal(*length, kMaxUnpackedLength) : std::nullopt;
  if (!length_value) return std::nullopt;
  header.length = *length_value;

  const auto sha = TakeHeaderLine(text, "sha256");
  auto digest = sha ? ParseHeaderHex(*sha, 32) : std::nullopt;
  if (!digest) return std::nullopt;
  header.sha256 = std::move(*digest);

  const auto method = TakeHeaderLine(text, "method");
  if (!method || *method != kZstdPatchFromMethod) return std::nullopt;
  header.method = std::string(*method);

  // Any bytes after the method line, even a lone extra line feed, make the whole text refused.
  if (!text.empty()) return std::nullopt;
  return header;
}

PackageHeader ResultingPackageHeader(const DeltaHeader& delta) {
  PackageHeader header;
  header.target_name = delta.target_name;
  header.release = delta.release;
  header.length = delta.length;
  header.sha256 = delta.sha256;
  return header;
}

// The full package form is tried first; the two magics differ, so at most one of the two readers
// can succeed on the same bytes.
std::optional<PackageHeader> KeptCopyHeader(std::string_view first_bytes) {
  if (const std::optional<PackageFront> front = ReadPackageFront(first_bytes)) {
    return front->header;
  }
  if (const std::optional<DeltaFront> delta = ReadDeltaFront(first_bytes)) {
    return ResultingPackageHeader(delta->header);
  }
  return std::nullopt;
}

std::optional<DeltaFront> ReadDeltaFront(std::string_view bytes) {
  auto parts = SplitSignedFront(bytes, kDeltaMagic, kMaxHeaderTextSize, kMaxSignatureSize);
  if (!parts) return std::nullopt;
  auto header = ParseDeltaHeaderText(parts->header_text);
  if (!header) return std::nullopt;
  DeltaFront front;
  front.header_text = std::move(parts->header_text);
  front.header = std::move(*header);
  front.signature = std::move(parts->signature);
  front.data_offset = parts->data_offset;
  return front;
}

std::string DeltaFrontBytes(std::string_view header_text, std::string_view der_signature) {
  return JoinSignedFront(kDeltaMagic, header_text, der_signature);
}

// A view shorter than the magic compares unequal, so empty input or a partial magic gives false.
bool StartsAsDelta(std::string_view first_bytes) {
  return first_bytes.substr(0, kDeltaMagic.size()) == kDeltaMagic;
}

}  // namespace kv
