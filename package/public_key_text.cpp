/*
 * Rebuilds a PEM public key from a setting's text, so a key pasted with its line breaks lost or
 * changed still reads. Text outside the BEGIN and END markers is ignored, all whitespace between
 * them is dropped, and the body is rewrapped at 64 characters per line.
 */
#include "package/public_key_text.h"

namespace kv {
namespace {

constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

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
  // Markers with nothing but whitespace between them give nothing rather than an empty key.
  if (body.empty()) return std::nullopt;
  std::string pem(kBegin);
  pem += '\n';
  for (std::size_t at = 0; at < body.size(); at += 64) {
    pem += body.substr(at, 64);
    pem += '\n';
  }
  pem += kEnd;
  pem += '\n';
  return pem;
}

}  // namespace kv
