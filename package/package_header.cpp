/*
 * Writes and strictly reads the signed front of a full package. HeaderText and ParseHeaderText
 * round-trip every accepted header. ReadPackageFront returns a front only when both the shared
 * layout split and the header parse succeed, and PackageFrontBytes writes the layout back around a
 * header text and signature.
 */
#include "package/package_header.h"

#include "package/header_fields.h"

namespace kv {

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High nibble first: the byte 0xA7 becomes "a7", which ParseHeaderHex reads back unchanged.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xf];
  }
  return hex;
}

std::string HeaderText(const PackageHeader& header) {
  return "kvpackage " + std::to_string(kPackageFormatVersion) + "\ntarget " + header.target_name +
         "\nrelease " + std::to_string(header.release) + "\nlength " +
         std::to_string(header.length) + "\nsha256 " + LowerHex(header.sha256) + "\n";
}

// Lines are taken in the fixed written order; any other order, or a missing line, fails at that
// step.
std::optional<PackageHeader> ParseHeaderText(std::string_view text) {
  const auto version = TakeHeaderLine(text, "kvpackage");
  if (!version || *version != std::to_string(kPackageFormatVersion)) return std::nullopt;
  PackageHeader header;

  const auto target = TakeHeaderLine(text, "target");
  if (!target || !IsHeaderTargetName(*target)) return std::nullopt;
  header.target_name = std::string(*target);

  const auto release = TakeHeaderLine(text, "release");
  const auto release_value = release ? ParseHeaderDecimal(*release, UINT64_MAX) : std::nullopt;
  if (!release_value) return std::nullopt;
  header.release = *release_value;

  const auto length = TakeHeaderLine(text, "length");
  const auto length_value = length ? ParseHeaderDecimal(*length, kMaxUnpackedLength) : std::nullopt;
  if (!length_value) return std::nullopt;
  header.length = *length_value;

  const auto sha = TakeHeaderLine(text, "sha256");
  auto digest = sha ? ParseHeaderHex(*sha, 32) : std::nullopt;
  if (!digest) return std::nullopt;
  header.sha256 = std::move(*digest);

  // Nothing may follow the sha256 line, not even a blank line.
  if (!text.empty()) return std::nullopt;
  return header;
}

std::optional<PackageFront> ReadPackageFront(std::string_view bytes) {
  auto parts = SplitSignedFront(bytes, kPackageMagic, kMaxHeaderTextSize, kMaxSignatureSize);
  if (!parts) return std::nullopt;
  auto header = ParseHeaderText(parts->header_text);
  if (!header) return std::nullopt;
  PackageFront front;
  // The header text is kept byte for byte, because the signature is verified over these exact
  // bytes rather than over a rewritten copy.
  front.header_text = std::move(parts->header_text);
  front.header = std::move(*header);
  front.signature = std::move(parts->signature);
  front.data_offset = parts->data_offset;
  return front;
}

std::string PackageFrontBytes(std::string_view header_text, std::string_view der_signature) {
  return JoinSignedFront(kPackageMagic, header_text, der_signature);
}

}  // namespace kv
