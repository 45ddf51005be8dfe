// An update package of any bytes. The check fails closed: whatever the
// bytes, a package never passes for content other than what was signed,
// never for both targets, never for a name that is no target. The unpacker gives exactly what a one-piece
// inflate of the same stream gives, or the right error, however the input
// arrives in pieces. The key setting's text normalises to itself.
//
// The seeds in corpus/fuzz_package were signed for kv32.exe and for
// _shell over the content below with a key made for this target only; its private half
// was thrown away.

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/run_time_error.h"
#include "fuzz/fuzz_check.h"
#include "platform/openssl/openssl_package_verifier.h"
#include "platform/openssl/package_format.h"
#include "platform/zlib/zlib_inflate.h"

namespace {

constexpr const char* kPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE1GApW5CGViTY1Cf7nyxasQobFWeE\n"
    "DjxGWn4reeV0CbS2HgmS5BWr2J4/uvSxFK/tYarvBMMJLyT+9/NHIt4Q+A==\n"
    "-----END PUBLIC KEY-----\n";

constexpr std::size_t kMaxOutput = 16 * 1024 * 1024;

std::string SignedContent() {
  std::string content = "KORVANDEL fuzz client\n";
  for (int i = 0; i < 4000; ++i) content.push_back(static_cast<char>((i * 7 + 3) % 251));
  return content;
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A private folder with the signed content, a near copy, and a place for
// the package; removed when the fuzzer ends.
struct Folder {
  Folder() {
    std::string name = (std::filesystem::temp_directory_path() / "kv-fuzz-package-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    path = name;
    content = path + "/kv32.exe";
    other = path + "/other.exe";
    package = path + "/kv32.upd";
    std::string near = SignedContent();
    Write(content, near);
    near.back() ^= 1;
    Write(other, near);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path, content, other, package;
};

Folder& Files() {
  static Folder folder;
  return folder;
}

// The input handed out in pieces of a fixed size.
class PieceInput : public kv::InputFile {
 public:
  PieceInput(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t count = std::min({size, piece_, bytes_.size()});
    std::copy_n(bytes_.data(), count, data);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

class Collect : public kv::OutputFile {
 public:
  void Write(const char* data, std::size_t size) override {
    if (bytes.size() + size > kMaxOutput) throw kv::RunTimeError(61, "Disk full");
    bytes.append(data, size);
  }
  void Sync() override {}
  std::string bytes;
};

// The reference: one inflate over the whole input. Nothing for data that
// is no zlib stream; an error of 62 for input that ends first.
struct Inflated {
  int error = 0;
  std::string bytes;
};

Inflated InflateAtOnce(std::string_view input) {
  Inflated result;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) std::abort();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  char out[65536];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = sizeof out;
    const int code = inflate(&stream, Z_NO_FLUSH);
    result.bytes.append(out, sizeof out - stream.avail_out);
    if (result.bytes.size() > kMaxOutput) {
      result.error = 61;
      break;
    }
    if (code == Z_STREAM_END) break;
    if (code == Z_OK) continue;
    if (code == Z_BUF_ERROR && stream.avail_in == 0) {
      result.error = kv::kErrInputPastEnd;
    } else {
      result.error = kv::kErrCorruptPackage;
    }
    break;
  }
  inflateEnd(&stream);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view input = kv::fuzz::Bytes(data, size);
  Folder& files = Files();
  Write(files.package, input);

  // Fail closed.
  for (const char* target : {"kv32.exe", "_shell"}) {
    KV_FUZZ_CHECK(!kv::VerifyPackageFiles(files.package, files.other, target, kPublicKey));
    KV_FUZZ_CHECK(!kv::VerifyPackageFiles(files.package, files.content, target, ""));
  }
  for (const char* target : {"KV32.EXE", "kv32.exe ", "_shell\n", ""}) {
    KV_FUZZ_CHECK(!kv::VerifyPackageFiles(files.package, files.content, target, kPublicKey));
  }
  const bool client = kv::VerifyPackageFiles(files.package, files.content, "kv32.exe", kPublicKey);
  const bool shell = kv::VerifyPackageFiles(files.package, files.content, "_shell", kPublicKey);
  KV_FUZZ_CHECK(!(client && shell));

  // The unpacker against one whole inflate, with pieces of 1 to 256 bytes
  // or all at once.
  const Inflated expected = InflateAtOnce(input);
  const std::size_t piece = size > 0 && (data[size - 1] & 1) ? data[size - 1] % 256 + 1 : size + 1;
  PieceInput pieces(input, piece);
  Collect out;
  int error = 0;
  std::int64_t written = -1;
  try {
    written = kv::InflateZlibStream(pieces, out);
  } catch (const kv::RunTimeError& e) {
    error = e.Number();
  }
  KV_FUZZ_CHECK(error == expected.error);
  if (error == 0) {
    KV_FUZZ_CHECK(out.bytes == expected.bytes);
    KV_FUZZ_CHECK(written == static_cast<std::int64_t>(out.bytes.size()));
  }

  // The key setting.
  if (const auto pem = kv::NormalizePublicKeyPem(input)) {
    KV_FUZZ_CHECK(kv::NormalizePublicKeyPem(*pem) == pem);
  }
  return 0;
}
