// The .netrc reader on any text. Beyond not failing: an entry for the
// host and login put first decides, whatever entries follow it, and a host
// the text never names gets only what a "default" entry gives.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/netrc/netrc_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(kv::fuzz::Bytes(data, size));
  const auto [host, user] = kv::fuzz::SplitAtNul(text);
  kv::NetrcPassword(text, host, user);

  // The text starts in an entry of its own, so its stray login and
  // password words cannot reach back into the first.
  const std::string first =
      "machine updates.example login fleet password \"pass word\"\nmachine other.example\n";
  KV_FUZZ_CHECK(kv::NetrcPassword(first + text, "updates.example", "fleet") == "pass word");

  // A host name the text cannot hold (it has a blank) is never a machine.
  const auto fallback = kv::NetrcPassword(text, "no such host", "fleet");
  if (text.find("default") == std::string::npos && text.find("no such host") == std::string::npos) {
    KV_FUZZ_CHECK(!fallback);
  }
  return 0;
}
