// A whole update package of any bytes, checked as the launcher checks it:
// the signed front for the target, then the stream unpacked no further
// than the signed length, then the content against the header. The check
// fails closed: a package that passes unpacks to exactly the content that
// was signed, never passes for both targets, and the unpacker never writes
// past the signed length on the way. The key setting's text normalises to
// itself.
//
// The seeds in corpus/fuzz_package were made for both targets over the
// content below with a key made for this target only; its private half
// was thrown away.

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/package_fuzz_support.h"
#include "package/package_check.h"
#include "package/public_key_text.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/zlib/zlib_inflate.h"

namespace {

constexpr const char* kPublicKey =
    "-----BEGIN PUBLIC KEY-----"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEZEvizvTdvZsBPjDiGG/3+pPHZ2Vi"
    "WbmuqzmFzFvGzLRuQVvweQVUe18OfZAPA0UqWydX3y3TMZn0yK1PKADlKw=="
    "-----END PUBLIC KEY-----";

const std::string& SignedContent() {
  static const std::string content = [] {
    std::string bytes = "KORVANDEL fuzz client\n";
    for (int i = 0; i < 4000; ++i) bytes.push_back(static_cast<char>((i * 7 + 3) % 251));
    return bytes;
  }();
  return content;
}

// The launcher's whole check for one target: the unpacked content when
// the package passes.
std::optional<std::string> Admit(std::string_view package, std::string_view target,
                                 std::size_t piece) {
  kv::OpensslCrypto crypto;
  kv::fuzz::PieceInput whole(package, piece);
  const std::string first = kv::ReadFrontBytes(whole);
  const auto front = kv::CheckedPackageFront(crypto, kPublicKey, first, target);
  if (!front) return std::nullopt;
  kv::fuzz::PieceInput stream(package.substr(front->data_offset), piece);
  kv::fuzz::LimitedOutput out(front->header.length);
  try {
    kv::InflateZlibStream(stream, out, static_cast<std::int64_t>(front->header.length));
  } catch (const kv::RunTimeError& e) {
    KV_FUZZ_CHECK(e.Number() == kv::kErrCorruptPackage || e.Number() == kv::kErrInputPastEnd ||
                  e.Number() == kv::kErrPackageTooLong);
    return std::nullopt;
  }
  kv::fuzz::PieceInput content(out.bytes, piece);
  if (!kv::ContentMatchesHeader(crypto, content, front->header)) return std::nullopt;
  return out.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view input = kv::fuzz::Bytes(data, size);
  const std::size_t piece = size > 0 && (data[size - 1] & 1) ? data[size - 1] % 256 + 1 : size + 1;

  const auto client = Admit(input, "kv32.exe", piece);
  const auto shell = Admit(input, "_shell", piece);
  KV_FUZZ_CHECK(!(client && shell));
  if (client) KV_FUZZ_CHECK(*client == SignedContent());
  if (shell) KV_FUZZ_CHECK(*shell == SignedContent());
  for (const char* target : {"KV32.EXE", "kv32.exe ", "_shell\n", ""}) {
    KV_FUZZ_CHECK(!Admit(input, target, piece));
  }

  // Without a usable key nothing passes.
  kv::OpensslCrypto crypto;
  const std::string first(input.substr(0, kv::kMaxPackageFrontSize));
  for (const char* key : {"", "-----BEGIN PUBLIC KEY----------END PUBLIC KEY-----"}) {
    KV_FUZZ_CHECK(!kv::CheckedPackageFront(crypto, key, first, "kv32.exe"));
  }
  // The key setting, as the settings file may give it.
  if (const auto pem = kv::NormalizePublicKeyPem(input)) {
    KV_FUZZ_CHECK(kv::NormalizePublicKeyPem(*pem) == pem);
  }
  return 0;
}
