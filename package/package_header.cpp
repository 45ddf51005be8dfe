#include "package/package_header.h"


namespace kv {
namespace {

constexpr std::size_t kMaxTargetNameSize = 64;

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Takes "<key> <value>\n" off the front of `text`; nothing when the line
// is not that.
std::optional<std::string_view> TakeLine(std::string_view& text, std::string_view key) {
  if (text.substr(0, key.size()) != key || text.size() <= key.size() || text[key.size()] != ' ') {
    return std::nullopt;
  }
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view value = text.substr(key.size() + 1, end - key.size() - 1);
  text.remove_prefix(end + 1);
  return value;
}

// Plain decimal as HeaderText writes it: digits only, no leading zero
// unless the number is 0, no overflow past `max`.
std::optional<std::uint64_t> ParseDecimal(std::string_view digits, std::uint64_t max) {
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> ParseLowerHex(std::string_view hex, std::size_t bytes) {
  if (hex.size() != bytes * 2) return std::nullopt;
  std::string raw(bytes, '\0');
  for (std::size_t i = 0; i < hex.size(); ++i) {
    const char c = hex[i];
    int nibble = 0;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    raw[i / 2] = static_cast<char>((static_cast<unsigned char>(raw[i / 2]) << 4) | nibble);
  }
  return raw;
}

std::size_t BigEndian16(std::string_view bytes, std::size_t at) {
  return (static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) << 8) |
         static_cast<unsigned char>(bytes[at + 1]);
}

void AppendBigEndian16(std::string& out, std::size_t value) {
  out += static_cast<char>((value >> 8) & 0xff);
  out += static_cast<char>(value & 0xff);
}

}  // namespace

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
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

std::optional<PackageHeader> ParseHeaderText(std::string_view text) {
  const auto version = TakeLine(text, "kvpackage");
  if (!version || *version != std::to_string(kPackageFormatVersion)) return std::nullopt;
  PackageHeader header;

  const auto target = TakeLine(text, "target");
  if (!target || target->empty() || target->size() > kMaxTargetNameSize) return std::nullopt;
  for (const char c : *target) {
    if (!IsNameCharacter(c)) return std::nullopt;
  }
  header.target_name = std::string(*target);

  const auto release = TakeLine(text, "release");
  const auto release_value = release ? ParseDecimal(*release, UINT64_MAX) : std::nullopt;
  if (!release_value) return std::nullopt;
  header.release = *release_value;

  const auto length = TakeLine(text, "length");
  const auto length_value = length ? ParseDecimal(*length, kMaxUnpackedLength) : std::nullopt;
  if (!length_value) return std::nullopt;
  header.length = *length_value;

  const auto sha = TakeLine(text, "sha256");
  auto digest = sha ? ParseLowerHex(*sha, 32) : std::nullopt;
  if (!digest) return std::nullopt;
  header.sha256 = std::move(*digest);

  if (!text.empty()) return std::nullopt;
  return header;
}

std::optional<PackageFront> ReadPackageFront(std::string_view bytes) {
  if (bytes.substr(0, kPackageMagic.size()) != kPackageMagic) return std::nullopt;
  std::size_t at = kPackageMagic.size();
  if (bytes.size() < at + 2) return std::nullopt;
  const std::size_t header_size = BigEndian16(bytes, at);
  at += 2;
  if (header_size == 0 || header_size > kMaxHeaderTextSize || bytes.size() - at < header_size) {
    return std::nullopt;
  }
  PackageFront front;
  front.header_text = std::string(bytes.substr(at, header_size));
  at += header_size;
  if (bytes.size() - at < 2) return std::nullopt;
  const std::size_t signature_size = BigEndian16(bytes, at);
  at += 2;
  if (signature_size == 0 || signature_size > kMaxSignatureSize ||
      bytes.size() - at < signature_size) {
    return std::nullopt;
  }
  front.signature = std::string(bytes.substr(at, signature_size));
  at += signature_size;
  auto header = ParseHeaderText(front.header_text);
  if (!header) return std::nullopt;
  front.header = std::move(*header);
  front.data_offset = at;
  return front;
}

std::string PackageFrontBytes(std::string_view header_text, std::string_view der_signature) {
  std::string front(kPackageMagic);
  AppendBigEndian16(front, header_text.size());
  front += header_text;
  AppendBigEndian16(front, der_signature.size());
  front += der_signature;
  return front;
}

}  // namespace kv
