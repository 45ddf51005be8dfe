/*
 * Implements the publisher's side of the package format with OpenSSL and zlib: key pairs, ECDSA
 * P-256 signatures over SHA-256, packing, verifying and small file helpers. PackFile reads the
 * input twice. The first pass hashes it and counts its length into a header that SignMessage
 * signs, and the second writes that signed front and the deflated bytes through Deflater.
 * VerifyPackage checks the front's signature, target and release before unpacking anything,
 * inflates no further than the signed length and checks the result against the header. Failures
 * raise RunTimeError, mostly through Fail.
 */
#include "tools/package_writer.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/run_time_error.h"
#include "package/package_check.h"
#include "package/public_key_text.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/openssl/openssl_handles.h"
#include "platform/zlib/zlib_inflate.h"
#include "tools/host_files.h"

namespace kv {
namespace {

constexpr int kPackLevel = 6;
constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void Fail(const std::string& what) { throw RunTimeError(kErrInvalidArgument, what); }

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

class Deflater {
 public:
  Deflater() {
    if (deflateInit(&stream_, kPackLevel) != Z_OK) Fail("zlib could not start");
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Consumes all of `data` in one call and emits output in buffer-sized pieces; PackFile ends the
  // stream with an empty last call.
  void Feed(const char* data, std::size_t size, bool last, OutputFile& out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    std::array<char, kBufferSize> buffer{};
    int result = Z_OK;
    // The loop repeats while a pass filled the whole buffer, since zlib may hold more output, and
    // on the last call it repeats until zlib reports the stream's end.
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream_.avail_out = static_cast<uInt>(buffer.size());
      result = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR) Fail("zlib failed");
      out.Write(buffer.data(), buffer.size() - stream_.avail_out);
    } while (stream_.avail_out == 0 || (last && result != Z_STREAM_END));
  }

 private:
  z_stream stream_{};
};

}  // namespace

KeyPair GenerateKeyPair() {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) Fail("could not make a key pair");
  BioPtr private_bio(BIO_new(BIO_s_mem()));
  BioPtr public_bio(BIO_new(BIO_s_mem()));
  // Null cipher arguments write the private key unencrypted, as PKCS#8 text.
  if (!private_bio || !public_bio ||
      PEM_write_bio_PrivateKey(private_bio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                               nullptr) != 1 ||
      PEM_write_bio_PUBKEY(public_bio.get(), key.get()) != 1) {
    Fail("could not write the key pair");
  }
  return {BioText(private_bio.get()), BioText(public_bio.get())};
}

std::string SignMessage(const std::string& private_pem, const std::string& message) {
  BioPtr bio(BIO_new_mem_buf(private_pem.data(), static_cast<int>(private_pem.size())));
  PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // A valid PEM key of another algorithm is refused here, before any signing.
  if (!key || !EVP_PKEY_is_a(key.get(), "EC")) Fail("not an EC private key");
  MdCtxPtr context(EVP_MD_CTX_new());
  std::size_t length = 0;
  // The first EVP_DigestSign call, with no output buffer, only reports the largest signature
  // length.
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    Fail("could not sign");
  }
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    Fail("could not sign");
  }
  // DER signatures vary in length, so the string is cut to the length the second call actually
  // wrote.
  signature.resize(length);
  return signature;
}

std::uint64_t ReleaseNow() { return static_cast<std::uint64_t>(std::time(nullptr)); }

void PackFile(const std::string& input_path, const std::string& target_name,
              const std::string& private_pem, const std::string& output_path,
              std::uint64_t release, bool replace) {
  PackageHeader header;
  header.target_name = target_name;
  header.release = release;
  {
    OpensslCrypto crypto;
    const auto in = OpenHostInput(input_path);
    const auto digest = crypto.NewSha256();
    std::array<char, kBufferSize> buffer{};
    for (;;) {
      const std::size_t got = in->Read(buffer.data(), buffer.size());
      if (got == 0) break;
      digest->Update(std::string_view(buffer.data(), got));
      header.length += got;
    }
    header.sha256 = digest->Finish();
  }
  const std::string text = HeaderText(header);
  // Only the header text is signed; the compressed data is bound to it through the length and
  // SHA-256 the text carries.
  const std::string front = PackageFrontBytes(text, SignMessage(private_pem, text));

  const auto in = OpenHostInput(input_path);
  const auto out = OpenHostOutput(output_path, replace);
  out->Write(front.data(), front.size());
  Deflater deflater;
  std::array<char, kBufferSize> buffer{};
  std::uint64_t packed = 0;
  for (;;) {
    const std::size_t got = in->Read(buffer.data(), buffer.size());
    packed += got;
    // The final read of zero bytes becomes the finishing call, so the stream is ended exactly
    // once.
    deflater.Feed(buffer.data(), got, got == 0, *out);
    if (got == 0) break;
  }
  // The file changed between the two reads: its header would lie.
  if (packed != header.length) Fail("the file changed while it was packed: " + input_path);
  out->Sync();
}

VerifyReport VerifyPackage(const std::string& package_path, const std::string& target_name,
                           const std::string& public_key, const std::string& unpack_path,
                           std::optional<std::uint64_t> installed_release) {
  VerifyReport report;
  // Records the verdict and problem and returns a copy of the report, keeping any header already
  // set.
  const auto refuse = [&report](VerifyVerdict verdict, std::string problem) {
    report.verdict = verdict;
    report.problem = std::move(problem);
    return report;
  };
  OpensslCrypto crypto;
  const std::optional<std::string> key = NormalizePublicKeyPem(public_key);
  if (!key) return refuse(VerifyVerdict::kNoPublicKey, "the key file holds no public key");
  std::string first_bytes;
  {
    const auto in = OpenHostInput(package_path);
    first_bytes = ReadFrontBytes(*in);
  }
  const std::optional<PackageFront> front = ReadPackageFront(first_bytes);
  if (!front) {
    // Our format's mark with no readable front behind it: a package cut
    // short or damaged within its header, not some other file.
    if (first_bytes.starts_with(kPackageMagic)) {
      return refuse(VerifyVerdict::kDamaged, "the signed header is cut short or damaged");
    }
    return refuse(VerifyVerdict::kNotAPackage, "not a package of this format");
  }
  report.header = front->header;
  // The signature is checked before the target and release, so a header that fails it is never
  // trusted for either.
  if (!crypto.VerifyP256Sha256(*key, front->header_text, front->signature)) {
    return refuse(VerifyVerdict::kNotThePublishers,
                  "the signature is not the publisher's (another key signed it, or the header "
                  "was changed)");
  }
  if (front->header.target_name != target_name) {
    return refuse(VerifyVerdict::kOtherTarget,
                  "signed for " + front->header.target_name + ", not for " + target_name);
  }
  // Equal releases pass: with installed 100, release 100 unpacks and release 99 is refused as
  // older.
  if (installed_release && front->header.release < *installed_release) {
    return refuse(VerifyVerdict::kOlder, "release " + std::to_string(front->header.release) +
                                             " is older than the installed " +
                                             std::to_string(*installed_release));
  }
  {
    const auto in = OpenHostInput(package_path);
    // Reads past the front to reach the compressed data; a file shorter than the front leaves the
    // loop early.
    std::string skipped(front->data_offset, '\0');
    std::size_t filled = 0;
    while (filled < skipped.size()) {
      const std::size_t got = in->Read(skipped.data() + filled, skipped.size() - filled);
      if (got == 0) break;
      filled += got;
    }
    const auto out = OpenHostOutput(unpack_path);
    try {
      // The signed length caps how much is written, so a package cannot unpack beyond the size its
      // header claims.
      InflateZlibStream(*in, *out, static_cast<std::int64_t>(front->header.length));
    } catch (const RunTimeError& error) {
      // Only the three errors of damaged input become a verdict, and any other error propagates to
      // the caller.
      if (error.Number() != kErrInputPastEnd && error.Number() != kErrCorruptPackage &&
          error.Number() != kErrPackageTooLong) {
        throw;
      }
      return refuse(VerifyVerdict::kDamaged, error.Description());
    }
    out->Sync();
  }
  const auto content = OpenHostInput(unpack_path);
  // The unpacked file is reread and compared with the header, which catches data that inflated
  // cleanly yet differs.
  if (!ContentMatchesHeader(crypto, *content, front->header)) {
    return refuse(VerifyVerdict::kDamaged, "the unpacked content does not match the header");
  }
  report.verdict = VerifyVerdict::kGood;
  return report;
}

bool IsPrivateKeyText(const std::string& pem) {
  // Every PEM private key's label ends so: plain, EC, RSA and encrypted.
  return pem.find("PRIVATE KEY-----") != std::string::npos;
}

bool LooksLikeWindowsProgram(const std::string& bytes) {
  constexpr std::size_t kHeaderPointerAt = 0x3C;
  // At least 64 bytes are needed to hold the pointer at 0x3C, which also keeps size - 4 below from
  // wrapping.
  if (bytes.size() < kHeaderPointerAt + 4 || !bytes.starts_with("MZ")) return false;
  std::size_t at = 0;
  // Builds the little-endian 32-bit offset: bytes 80 00 00 00 at 0x3C give 128, where PE followed
  // by two zero bytes must stand.
  for (int i = 3; i >= 0; --i) {
    at = (at << 8) | static_cast<unsigned char>(bytes[kHeaderPointerAt + i]);
  }
  return at <= bytes.size() - 4 && bytes.compare(at, 4, std::string("PE\0\0", 4)) == 0;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Any failure to open, not only absence, is reported as file not found.
  if (!in) throw RunTimeError(kErrFileNotFound, "File not found: " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteNewFile(const std::string& path, const std::string& content, bool private_file) {
  // O_EXCL: a key already there is the one clients trust; never replace it.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_file ? 0600 : 0644);
  // O_EXCL makes the existence test and the creation one step, so a file made after keygen's own
  // check is still refused.
  if (fd < 0 && errno == EEXIST) throw RunTimeError(kErrFileExists, "File already exists: " + path);
  if (fd < 0) throw RunTimeError(kErrPathFileAccess, "Cannot write: " + path);
  // The open mode is reduced by the umask, so the private file is set to 0600 explicitly after
  // creation.
  if (private_file) ::fchmod(fd, 0600);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    // write may take fewer bytes than asked, so the loop advances by what it took; zero or an
    // error aborts.
    if (n <= 0) {
      ::close(fd);
      throw RunTimeError(kErrPathFileAccess, "Cannot write: " + path);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace kv
