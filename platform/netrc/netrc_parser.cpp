/*
 * Splits .netrc text into words, folds them into one Entry per "machine" or "default" keyword, and
 * answers password and account questions by scanning those entries in file order. Each public call
 * reparses the whole text.
 */
#include "platform/netrc/netrc_parser.h"

#include <vector>

namespace kv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // A quoted word runs to the next quote, and a backslash takes the next character as it is. An
  // unclosed quote takes the rest of the text and leaves the cursor past the end, so the next call
  // returns nothing.
  std::optional<std::string> Next() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    if (at_ >= text_.size()) return std::nullopt;
    std::string token;
    if (text_[at_] == '"') {
      ++at_;
      while (at_ < text_.size() && text_[at_] != '"') {
        if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
        token += text_[at_++];
      }
      ++at_;  // the closing quote
      return token;
    }
    while (at_ < text_.size() && !IsBlank(text_[at_])) token += text_[at_++];
    return token;
  }

  // A macro body runs to the first empty line.
  void SkipMacroBody() {
    // The search starts just after the macro's name, so the skip ends after the first blank line,
    // or at the end of the text when there is none.
    const std::size_t end = text_.find("\n\n", at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 2;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

struct Entry {
  bool is_default = false;
  std::string machine;
  std::optional<std::string> login;
  std::optional<std::string> password;
};

std::vector<Entry> Parse(std::string_view text) {
  std::vector<Entry> entries;
  Tokens tokens(text);
  while (auto token = tokens.Next()) {
    if (*token == "machine") {
      entries.push_back({false, tokens.Next().value_or(""), std::nullopt, std::nullopt});
    } else if (*token == "default") {
      entries.push_back({true, "", std::nullopt, std::nullopt});
    } else if (*token == "macdef") {
      tokens.Next();
      tokens.SkipMacroBody();
    } else if (*token == "login" || *token == "password" || *token == "account") {
      auto value = tokens.Next();
      // Values that come before any machine or default line are dropped, and account values are
      // never kept.
      if (entries.empty() || !value) continue;
      if (*token == "login") entries.back().login = std::move(value);
      if (*token == "password") entries.back().password = std::move(value);
    }
  }
  return entries;
}

}  // namespace

std::optional<std::string> NetrcPassword(std::string_view text, std::string_view host,
                                         std::string_view user) {
  const std::vector<Entry> entries = Parse(text);
  // Example: for "machine a login bob password x default password y", host a and user carl skip
  // the first entry on its login and get y from default.
  for (const bool want_default : {false, true}) {
    for (const Entry& entry : entries) {
      if (entry.is_default != want_default) continue;
      if (!want_default && entry.machine != host) continue;
      if (entry.login && *entry.login != user) continue;
      // The first entry that fits decides, as other .netrc readers do: one
      // without a password means "none", not "look further".
      return entry.password;
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> NetrcAccount(std::string_view text,
                                                                std::string_view host) {
  for (const Entry& entry : Parse(text)) {
    if (entry.is_default || entry.machine != host) continue;
    if (!entry.login || !entry.password) return std::nullopt;
    return std::make_pair(*entry.login, *entry.password);
  }
  return std::nullopt;
}

}  // namespace kv
