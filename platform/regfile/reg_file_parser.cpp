/*
 * Turns the bytes of a registry export into RegFileContents. ParseRegFile removes any byte-order
 * mark, decoding UTF-16LE to UTF-8, and splits the text at line feeds. It checks the first
 * non-empty line against the two known headers and hands the lines from there on to a Reader. The
 * Reader walks them once: a bracketed section line selects or deletes a key, and each value line
 * after it sets or deletes a value in that key. Keys are stored in their FoldedKey form and value
 * names in lower case, so lookups ignore case.
 */
#include "platform/regfile/reg_file_parser.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "common/text.h"
#include "platform/regfile/utf16.h"

namespace kv {
namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (IsSpace(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Accepts the long or the short root name in any case, so "HKCU" and "Hkey_Current_User" both
// match; any other name yields nothing, and the caller then drops the whole section.
std::optional<RegistryRoot> RootByName(std::string_view name) {
  struct Name {
    std::string_view long_name;
    std::string_view short_name;
    RegistryRoot root;
  };
  static constexpr std::array<Name, 5> kRoots = {{
      {"hkey_classes_root", "hkcr", RegistryRoot::kClassesRoot},
      {"hkey_current_user", "hkcu", RegistryRoot::kCurrentUser},
      {"hkey_local_machine", "hklm", RegistryRoot::kLocalMachine},
      {"hkey_users", "hku", RegistryRoot::kUsers},
      {"hkey_current_config", "hkcc", RegistryRoot::kCurrentConfig},
  }};
  const std::string folded = Lower(name);
  for (const Name& n : kRoots) {
    if (folded == n.long_name || folded == n.short_name) return n.root;
  }
  return std::nullopt;
}

// "[HKEY_...\path]" without the brackets, to its folded key.
std::optional<std::string> SectionKey(std::string_view inner) {
  const std::size_t slash = inner.find('\\');
  const auto root = RootByName(Trim(inner.substr(0, slash)));
  if (!root) return std::nullopt;
  return FoldedKey(*root, slash == std::string_view::npos ? "" : inner.substr(slash + 1));
}

// A quoted text starting at text[pos] == '"'; pos moves past the closing
// quote. Only \\ and \" are escapes; any other backslash stays as written.
std::optional<std::string> QuotedText(std::string_view text, std::size_t& pos) {
  std::string out;
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      out.push_back(text[++i]);
    } else {
      out.push_back(c);
    }
  }
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// max_digits bounds the value: 8 digits always fit in 32 bits, so the sum cannot overflow, and 2
// digits give at most one byte. Empty text and any blank or non-hex character fail, so callers
// trim first.
std::optional<std::uint32_t> HexNumber(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// "00,4a,ff" (blanks allowed, a trailing comment ends it) to bytes.
std::optional<std::string> HexBytes(std::string_view text) {
  const std::size_t comment = text.find(';');
  if (comment != std::string_view::npos) text = text.substr(0, comment);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    if (pos >= text.size()) return out.empty() ? out : std::optional<std::string>();
    std::size_t end = text.find(',', pos);
    const std::string_view item =
        Trim(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    const auto byte = HexNumber(item, 2);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
    if (end == std::string_view::npos) return out;
    pos = end + 1;
    // A trailing comma before the end of the data is allowed.
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    if (pos >= text.size()) return out;
  }
}

bool IsTextType(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

class Reader {
 public:
  Reader(std::vector<std::string_view> lines, bool unicode)
      : lines_(std::move(lines)), unicode_(unicode) {}

  RegFileContents Run() {
    // Starts at 1 because ParseRegFile leaves the header at index 0.
    for (index_ = 1; index_ < lines_.size(); ++index_) {
      const std::string_view line = Trim(lines_[index_]);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        Section(line);
      } else if (current_ != nullptr && (line.front() == '"' || line.front() == '@')) {
        Value(line);
      }
    }
    return std::move(contents_);
  }

 private:
  void Section(std::string_view line) {
    // Cleared first so that values under a malformed header are dropped instead of landing in the
    // previous key.
    current_ = nullptr;
    // Searching from the end keeps any ']' inside the key path as part of the name.
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return;
    std::string_view inner = Trim(line.substr(1, close - 1));
    // A leading '-', as in "[-HKCU\Software\X]", applies DeleteKey to the keys read so far; a
    // later section can create the key again.
    const bool deletion = !inner.empty() && inner.front() == '-';
    if (deletion) inner.remove_prefix(1);
    const auto key = SectionKey(inner);
    if (!key) return;
    if (deletion) {
      contents_.DeleteKey(*key);
    } else {
      current_ = &contents_.CreateKey(*key);
    }
  }

  void Value(std::string_view line) {
    std::size_t pos = 0;
    std::string name;
    if (line.front() == '@') {
      pos = 1;
    } else {
      auto quoted = QuotedText(line, pos);
      if (!quoted) return;
      name = std::move(*quoted);
    }
    std::string_view rest = TrimLeft(line.substr(pos));
    if (rest.empty() || rest.front() != '=') return;
    rest = TrimLeft(rest.substr(1));
    // Folded once here, so readers can ask for a name in any case.
    const std::string folded_name = Lower(name);

    // A quoted string is stored as kRegSz with one NUL appended, so "abc" becomes four bytes;
    // anything after the closing quote is ignored.
    if (!rest.empty() && rest.front() == '"') {
      std::size_t end = 0;
      auto text = QuotedText(rest, end);
      if (!text) return;
      (*current_)[folded_name] = RegFileValue{kRegSz, *text + std::string(1, '\0')};
    } else if (rest == "-") {
      // A value of - removes a value set earlier in this key; erasing a name that is not there
      // does nothing.
      current_->erase(folded_name);
    } else if (StartsWithNoCase(rest, "dword:")) {
      // Takes up to 8 hex digits, with a trailing comment allowed, and stores them little-endian:
      // dword:00000102 becomes the bytes 02 01 00 00.
      std::string_view digits = rest.substr(6);
      const std::size_t comment = digits.find(';');
      if (comment != std::string_view::npos) digits = digits.substr(0, comment);
      const auto number = HexNumber(Trim(digits), 8);
      if (!number) return;
      std::string bytes;
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(*number >> shift));
      (*current_)[folded_name] = RegFileValue{kRegDword, bytes};
    } else if (StartsWithNoCase(rest, "hex")) {
      HexValue(folded_name, rest.substr(3));
    }
  }

  // After "hex": either ":" (binary) or "(n):". Continues over lines that
  // end with a backslash.
  void HexValue(const std::string& folded_name, std::string_view rest) {
    std::uint32_t type = kRegBinary;
    // The number in brackets is read as hex, so hex(10): gives type 16, while plain hex: keeps
    // kRegBinary.
    if (!rest.empty() && rest.front() == '(') {
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos) return;
      const auto number = HexNumber(Trim(rest.substr(1, close - 1)), 8);
      if (!number) return;
      type = *number;
      rest = rest.substr(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return;
    // Appends each continued line in place: rebuilding the joined text for
    // every line made a long exported value take seconds to read.
    std::string data;
    std::string_view piece = rest.substr(1);
    while (true) {
      const std::string_view trimmed = TrimRight(piece);
      // Stops at a line without a trailing backslash or at the last line. index_ is left on the
      // last line used, so Run resumes after the continuation lines.
      if (trimmed.empty() || trimmed.back() != '\\' || index_ + 1 >= lines_.size()) {
        data.append(piece);
        break;
      }
      data.append(trimmed.substr(0, trimmed.size() - 1));
      piece = Trim(lines_[++index_]);
    }
    auto bytes = HexBytes(data);
    if (!bytes) return;
    // Text types from a version 5 file are converted from UTF-16LE to UTF-8, the form RegFileValue
    // keeps; REGEDIT4 data is kept byte for byte.
    if (unicode_ && IsTextType(type)) *bytes = Utf16LeToUtf8(*bytes);
    (*current_)[folded_name] = RegFileValue{type, std::move(*bytes)};
  }

  std::vector<std::string_view> lines_;
  bool unicode_;
  std::size_t index_ = 0;
  RegFileContents contents_;
  RegFileValues* current_ = nullptr;
};

}  // namespace

// Example: for a root numbered 1, "\Software\\Foo\" gives "1\software\foo". Empty components from
// leading, doubled or trailing backslashes are skipped, so both spellings fold alike.
std::string FoldedKey(RegistryRoot root, std::string_view key_path) {
  std::string out(1, static_cast<char>('0' + static_cast<int>(root)));
  std::size_t pos = 0;
  while (pos <= key_path.size()) {
    std::size_t end = key_path.find('\\', pos);
    if (end == std::string_view::npos) end = key_path.size();
    if (end > pos) out.append("\\").append(Lower(key_path.substr(pos, end - pos)));
    pos = end + 1;
  }
  return out;
}

bool RegFileContents::HasKey(RegistryRoot root, std::string_view key_path) const {
  const std::string key = FoldedKey(root, key_path);
  // Only the root's character is left: an empty path names the root, which always counts as
  // present.
  if (key.size() == 1) return true;
  // lower_bound finds the first stored key that does not sort before key. That key counts only
  // when it equals key or extends it by a backslash, so "1\software\x" matches "1\software" but
  // "1\softwarex" does not.
  const auto it = keys_.lower_bound(key);
  if (it == keys_.end()) return false;
  const std::string& found = it->first;
  return found == key || (found.size() > key.size() && found.compare(0, key.size(), key) == 0 &&
                          found[key.size()] == '\\');
}

RegFileValues RegFileContents::Values(RegistryRoot root, std::string_view key_path) const {
  const auto it = keys_.find(FoldedKey(root, key_path));
  return it == keys_.end() ? RegFileValues{} : it->second;
}

RegFileValues& RegFileContents::CreateKey(const std::string& folded_key) {
  // operator[] makes an empty value map for a new key and returns the existing one when a section
  // repeats, so a key listed twice merges its values.
  return keys_[folded_key];
}

void RegFileContents::DeleteKey(const std::string& folded_key) {
  // The key and every key below it.
  auto it = keys_.lower_bound(folded_key);
  // erase returns the next entry, so the loop continues from there until an entry fails the prefix
  // test.
  while (it != keys_.end() &&
         (it->first == folded_key || (it->first.size() > folded_key.size() &&
                                      it->first.compare(0, folded_key.size(), folded_key) == 0 &&
                                      it->first[folded_key.size()] == '\\'))) {
    it = keys_.erase(it);
  }
}

RegFileContents ParseRegFile(std::string_view bytes) {
  std::string utf8;
  // FF FE marks UTF-16LE, which is decoded in full; EF BB BF marks UTF-8 and is only dropped; any
  // other start is taken as it is.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    utf8 = Utf16LeToUtf8(bytes.substr(2));
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    utf8 = std::string(bytes.substr(3));
  } else {
    utf8 = std::string(bytes);
  }

  std::vector<std::string_view> lines;
  const std::string_view text(utf8);
  std::size_t pos = 0;
  // Splitting only at '\n' leaves a '\r' at the end of each line of a CRLF file, and TrimRight
  // removes it; a text that ends in a line feed gives one final empty line, which is skipped.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  // The header is the first line that is not empty.
  std::size_t first = 0;
  while (first < lines.size() && Trim(lines[first]).empty()) ++first;
  if (first == lines.size()) return {};
  const std::string_view header = Trim(lines[first]);
  // The header must match exactly after trimming, case included; any other first line yields empty
  // contents.
  if (header != kHeader5 && header != kHeader4) return {};
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  // The lines point into utf8, which lives until Run returns in this same statement. A version 5
  // header turns on UTF-16 decoding of hex text values, whatever encoding the file itself used.
  return Reader(std::move(lines), header == kHeader5).Run();
}

}  // namespace kv
