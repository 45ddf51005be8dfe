// The probe's address and the download address check on any text, with
// the URL parser of the library that sends the request as referee: an
// address we build must name no user, the host and port of the host text
// (the path can never move the request elsewhere), and exactly the path
// we meant to ask for, with no fragment.

#include <curl/curl.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.h"
#include "common/http_address.h"

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

Url Parse(const std::string& text) {
  Url url(curl_url());
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

std::optional<std::string> Part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024) return 0;
  const auto [host, path] = kv::fuzz::SplitAtNul(kv::fuzz::Bytes(data, size));

  const std::string whole(kv::fuzz::Bytes(data, size));
  if (kv::IsOpenableAddress(whole)) {
    for (char c : whole) KV_FUZZ_CHECK(!IsControlOrBlank(c));
  }

  const std::optional<std::string> address = kv::ProbeAddress(host, path);
  if (!address) return 0;
  KV_FUZZ_CHECK(!host.empty());
  KV_FUZZ_CHECK(host.find_first_of("@?#\\/") == std::string_view::npos);
  for (char c : host) KV_FUZZ_CHECK(!IsControlOrBlank(c));
  KV_FUZZ_CHECK(path.empty() || path.front() == '/');
  for (char c : path) KV_FUZZ_CHECK(!(static_cast<unsigned char>(c) < 0x20 || c == 0x7f));
  for (char c : *address) KV_FUZZ_CHECK(!IsControlOrBlank(c));
  KV_FUZZ_CHECK(address->rfind("http://", 0) == 0);

  const Url url = Parse(*address);
  if (!url) return 0;  // the library would send nothing either
  KV_FUZZ_CHECK(!Part(url.get(), CURLUPART_USER));
  KV_FUZZ_CHECK(!Part(url.get(), CURLUPART_PASSWORD));
  KV_FUZZ_CHECK(!Part(url.get(), CURLUPART_FRAGMENT));

  // The host and port as the host text alone gives them.
  std::string_view name = host;
  std::string_view port;
  if (host.front() == '[') {
    name = host.substr(0, host.find(']') + 1);
    if (name.size() < host.size()) port = host.substr(name.size() + 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
  }
  const Url alone = Parse("http://" + std::string(name) + "/");
  KV_FUZZ_CHECK(alone != nullptr);
  KV_FUZZ_CHECK(Part(url.get(), CURLUPART_HOST) == Part(alone.get(), CURLUPART_HOST));
  if (!port.empty()) {
    const auto parsed_port = Part(url.get(), CURLUPART_PORT);
    KV_FUZZ_CHECK(parsed_port && std::stol(*parsed_port) == std::stol(std::string(port)));
  }

  // The path and query exactly as built: nothing dropped or collapsed.
  const std::string target = address->substr(address->find('/', 7));
  const std::size_t question = target.find('?');
  KV_FUZZ_CHECK(Part(url.get(), CURLUPART_PATH) == target.substr(0, question));
  if (question != std::string::npos && question + 1 < target.size()) {
    KV_FUZZ_CHECK(Part(url.get(), CURLUPART_QUERY) == target.substr(question + 1));
  }
  // Every byte of the path is there: decoding the target gives the path.
  std::string decoded;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && std::isxdigit(static_cast<unsigned char>(target[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
      decoded.push_back(static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      decoded.push_back(target[i]);
    }
  }
  std::string plain;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
      plain.push_back(static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      plain.push_back(path[i]);
    }
  }
  KV_FUZZ_CHECK(decoded == (path.empty() ? std::string("/") : plain));
  return 0;
}
