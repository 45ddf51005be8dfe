// The settings file reader on any bytes. Beyond not failing: a text that
// is valid UTF-8 reads to the same keys and values whether it is stored as
// UTF-8, as UTF-8 with a byte-order mark, or as UTF-16LE; and a binary
// value written over continued lines after whatever the input holds reads
// back as the bytes it was written from.

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/regfile/reg_file_parser.h"

namespace {

// The code points of valid UTF-8 (no overlong forms, no surrogates);
// nothing for anything else.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return std::nullopt;
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

std::string Utf16LeWithMark(const std::u32string& text) {
  std::string out = "\xFF\xFE";
  auto unit = [&out](char32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (char32_t cp : text) {
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

bool SameContents(const kv::RegFileContents& a, const kv::RegFileContents& b) {
  if (a.Keys().size() != b.Keys().size()) return false;
  auto other = b.Keys().begin();
  for (const auto& [key, values] : a.Keys()) {
    if (key != other->first || values.size() != other->second.size()) return false;
    auto value = other->second.begin();
    for (const auto& [name, data] : values) {
      if (name != value->first || data.type != value->second.type ||
          data.data != value->second.data) {
        return false;
      }
      ++value;
    }
    ++other;
  }
  return true;
}

// The first bytes of the input as a hex value over continued lines, split
// after every `per_line` items, in its own key after the input's lines.
std::string ContinuedValueFile(std::string_view input, std::string_view bytes,
                               std::size_t per_line) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "Windows Registry Editor Version 5.00\r\n";
  text.append(input);
  text += "\r\n\r\n[HKEY_CURRENT_USER\\Kv\\Fuzz]\r\n\"v\"=hex:";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
    if (i + 1 == bytes.size()) break;
    if ((i + 1) % per_line != 0) {
      text += ",";
    } else {
      text += per_line % 2 != 0 ? ",\\\n" : ", \t\\\r\n  ";
    }
  }
  return text + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kv::fuzz::Bytes(data, size);
  const kv::RegFileContents as_read = kv::ParseRegFile(input);
  // The same bytes behind a UTF-16LE mark: whatever they decode to.
  kv::ParseRegFile("\xFF\xFE" + std::string(input));

  const std::string_view bytes = input.substr(0, 64);
  const std::size_t per_line = input.empty() ? 1 : static_cast<unsigned char>(input[0]) % 7 + 1;
  const kv::RegFileContents with_value =
      kv::ParseRegFile(ContinuedValueFile(input, bytes, per_line));
  const kv::RegFileValues values = with_value.Values(kv::RegistryRoot::kCurrentUser, "Kv\\Fuzz");
  const auto value = values.find("v");
  KV_FUZZ_CHECK(value != values.end());
  KV_FUZZ_CHECK(value->second.type == kv::kRegBinary);
  KV_FUZZ_CHECK(value->second.data == bytes);

  if (input.substr(0, 2) == "\xFF\xFE" || input.substr(0, 3) == "\xEF\xBB\xBF") return 0;
  const std::optional<std::u32string> text = DecodeUtf8(input);
  if (!text) return 0;
  KV_FUZZ_CHECK(SameContents(as_read, kv::ParseRegFile("\xEF\xBB\xBF" + std::string(input))));
  KV_FUZZ_CHECK(SameContents(as_read, kv::ParseRegFile(Utf16LeWithMark(*text))));
  return 0;
}
