/*
 * Takes apart the DER forms around a P-256 public key and an ECDSA signature, returning the raw
 * bytes that cng_crypto imports. DerReader takes one tag-length-value element at a time off the
 * front of its input. The public functions nest readers to walk each SEQUENCE and require every
 * level to end exactly where its contents end, so any leftover or misplaced byte gives nothing.
 */
#include "platform/cng/ecdsa_der.h"

#include <cstddef>
#include <cstdint>

#include "common/text.h"

namespace kv {
namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kObjectId = 0x06;
constexpr unsigned char kBitString = 0x03;
constexpr std::size_t kCoordinate = 32;

// id-ecPublicKey (1.2.840.10045.2.1) and prime256v1 (1.2.840.10045.3.1.7),
// as the contents of their OBJECT IDENTIFIERs.
constexpr std::string_view kEcPublicKeyOid("\x2a\x86\x48\xce\x3d\x02\x01", 7);
constexpr std::string_view kP256Oid("\x2a\x86\x48\xce\x3d\x03\x01\x07", 8);

// Reads one DER element of the expected tag from the front of `in`.
class DerReader {
 public:
  explicit DerReader(std::string_view in) : in_(in) {}
  bool AtEnd() const { return in_.empty(); }

  std::optional<std::string_view> Take(unsigned char tag) {
    // At least a tag byte and a length byte are needed, and the tag must match.
    if (in_.size() < 2 || static_cast<unsigned char>(in_[0]) != tag) return std::nullopt;
    std::size_t length = static_cast<unsigned char>(in_[1]);
    std::size_t header = 2;
    // Long form: the low seven bits count the length bytes that follow; for example, 0x81 0x85
    // gives a length of 133.
    if (length >= 0x80) {
      const std::size_t count = length & 0x7f;
      // Only the one- and two-byte forms make sense for these sizes.
      if (count == 0 || count > 2 || in_.size() < 2 + count) return std::nullopt;
      // 0x81 0x7f and 0x82 0x00 0x90 are both refused below, since each has a shorter form.
      length = 0;
      for (std::size_t i = 0; i < count; ++i) {
        length = (length << 8) | static_cast<unsigned char>(in_[2 + i]);
      }
      // Strict DER: the long form only where the short one cannot hold it,
      // and no leading zero byte.
      if (length < 0x80 || static_cast<unsigned char>(in_[2]) == 0) return std::nullopt;
      header += count;
    }
    // header never exceeds in_.size() at this point, so the subtraction cannot wrap; contents that
    // run past the input are refused.
    if (in_.size() - header < length) return std::nullopt;
    const std::string_view contents = in_.substr(header, length);
    in_.remove_prefix(header + length);
    return contents;
  }

 private:
  std::string_view in_;
};

// A positive DER INTEGER's contents as exactly 32 big-endian bytes.
std::optional<std::string> Coordinate(std::string_view integer) {
  if (integer.empty()) return std::nullopt;
  const auto first = static_cast<unsigned char>(integer[0]);
  if (first & 0x80) return std::nullopt;  // negative
  // 00 80 … (33 bytes) keeps its zero because the next byte has its top bit set, but 00 7f is
  // refused.
  if (integer.size() > 1 && first == 0 && !(static_cast<unsigned char>(integer[1]) & 0x80)) {
    return std::nullopt;  // a zero byte that is not needed
  }
  // A lone 00 becomes empty here and is then padded to 32 zero bytes.
  if (first == 0) integer.remove_prefix(1);
  if (integer.size() > kCoordinate) return std::nullopt;
  // Shorter numbers are left-padded with zeros to 32 bytes, keeping big-endian order.
  std::string out(kCoordinate - integer.size(), '\0');
  out.append(integer);
  return out;
}

std::string_view Trimmed(std::string_view text) { return Trim(text, " \t\r\n"); }

}  // namespace

std::optional<std::string> P256PointFromSpki(std::string_view spki_der) {
  DerReader outer(spki_der);
  const auto spki = outer.Take(kSequence);
  // Any bytes after the outer SEQUENCE are refused.
  if (!spki || !outer.AtEnd()) return std::nullopt;
  DerReader fields(*spki);
  const auto algorithm = fields.Take(kSequence);
  const auto key_bits = fields.Take(kBitString);
  if (!algorithm || !key_bits || !fields.AtEnd()) return std::nullopt;
  DerReader algorithm_fields(*algorithm);
  const auto key_type = algorithm_fields.Take(kObjectId);
  const auto curve = algorithm_fields.Take(kObjectId);
  if (!key_type || !curve || !algorithm_fields.AtEnd()) return std::nullopt;
  if (*key_type != kEcPublicKeyOid || *curve != kP256Oid) return std::nullopt;
  // No unused bits, then the uncompressed point.
  if (key_bits->size() != 2 + 2 * kCoordinate || (*key_bits)[0] != 0 || (*key_bits)[1] != 0x04) {
    return std::nullopt;
  }
  // Drops the unused-bits byte, leaving 65 bytes that start with 0x04.
  return std::string(key_bits->substr(1));
}

std::optional<std::string> P256SignatureFromDer(std::string_view der) {
  DerReader outer(der);
  const auto value = outer.Take(kSequence);
  if (!value || !outer.AtEnd()) return std::nullopt;
  DerReader numbers(*value);
  const auto r = numbers.Take(kInteger);
  const auto s = numbers.Take(kInteger);
  if (!r || !s || !numbers.AtEnd()) return std::nullopt;
  const auto r_bytes = Coordinate(*r);
  const auto s_bytes = Coordinate(*s);
  if (!r_bytes || !s_bytes) return std::nullopt;
  // r and s are 32 bytes each, so the result is always 64 bytes.
  return *r_bytes + *s_bytes;
}

std::optional<std::string> PemPublicKeyBody(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
  constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
  const std::size_t begin = pem.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t body = begin + kBegin.size();
  // END is searched for only after BEGIN, and only the first BEGIN counts.
  const std::size_t end = pem.find(kEnd, body);
  if (end == std::string_view::npos) return std::nullopt;
  // Whitespace is trimmed only at the ends; line breaks inside the base64 are left for the
  // decoder.
  const std::string_view text = Trimmed(pem.substr(body, end - body));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace kv
