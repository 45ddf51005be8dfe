/*
 * Builds and parses the pieces of the update package format: the signed text, the trailing
 * signature block, the publisher key's PEM and the hex digest. SignatureBlock and
 * SignatureFromTail are inverses over the layout of signature, two-byte big-endian length and
 * magic.
 */
#include "platform/openssl/package_format.h"

namespace kv {
namespace {

constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

std::string SignedMessage(std::string_view target_name, std::string_view sha256_hex) {
  std::string message = "kvpackage 1\ntarget ";
  message += target_name;
  message += "\nsha256 ";
  message += sha256_hex;
  message += "\n";
  return message;
}

std::string SignatureBlock(std::string_view der_signature) {
  std::string block(der_signature);
  // High byte first; e.g. a 71-byte signature adds 0x00, then 0x47.
  block += static_cast<char>((der_signature.size() >> 8) & 0xff);
  block += static_cast<char>(der_signature.size() & 0xff);
  block += kSignatureMagic;
  return block;
}

std::optional<std::string> SignatureFromTail(std::string_view tail) {
  // The tail must hold at least the magic and the two length bytes.
  if (tail.size() < kSignatureMagic.size() + 2) return std::nullopt;
  if (tail.substr(tail.size() - kSignatureMagic.size()) != kSignatureMagic) return std::nullopt;
  const std::size_t length_at = tail.size() - kSignatureMagic.size() - 2;
  const std::size_t length = (static_cast<unsigned char>(tail[length_at]) << 8) |
                             static_cast<unsigned char>(tail[length_at + 1]);
  // Refuses a zero length, one above kMaxSignatureSize, or one reaching before the tail's start.
  // E.g. in a 266-byte tail the length sits at 256, so up to 256 signature bytes fit.
  if (length == 0 || length > kMaxSignatureSize || length > length_at) return std::nullopt;
  return std::string(tail.substr(length_at - length, length));
}

std::optional<std::string> NormalizePublicKeyPem(std::string_view text) {
  const std::size_t begin = text.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t body_at = begin + kBegin.size();
  const std::size_t end = text.find(kEnd, body_at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string body;
  for (const char c : text.substr(body_at, end - body_at)) {
    if (!IsBlank(c)) body += c;
  }
  if (body.empty()) return std::nullopt;
  std::string pem(kBegin);
  pem += '\n';
  // Rewraps the base64 body into lines of 64 characters; e.g. a 124-character body gives lines of
  // 64 and 60.
  for (std::size_t at = 0; at < body.size(); at += 64) {
    pem += body.substr(at, 64);
    pem += '\n';
  }
  pem += kEnd;
  pem += '\n';
  return pem;
}

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High nibble first, so byte 0x3f becomes "3f".
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xf];
  }
  return hex;
}

}  // namespace kv
