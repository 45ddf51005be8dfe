#include "tools/package_writer.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>

#include "common/run_time_error.h"
#include "platform/openssl/openssl_handles.h"
#include "platform/openssl/openssl_package_verifier.h"
#include "platform/openssl/package_format.h"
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

  void Feed(const char* data, std::size_t size, bool last, OutputFile& out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    std::array<char, kBufferSize> buffer{};
    int result = Z_OK;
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
  if (!key || !EVP_PKEY_is_a(key.get(), "EC")) Fail("not an EC private key");
  MdCtxPtr context(EVP_MD_CTX_new());
  std::size_t length = 0;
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
  signature.resize(length);
  return signature;
}

void PackFile(const std::string& input_path, const std::string& target_name,
              const std::string& private_pem, const std::string& output_path) {
  const auto in = OpenHostInput(input_path);
  const auto out = OpenHostOutput(output_path);
  MdCtxPtr digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) Fail("no SHA-256");
  Deflater deflater;
  std::array<char, kBufferSize> buffer{};
  for (;;) {
    const std::size_t got = in->Read(buffer.data(), buffer.size());
    EVP_DigestUpdate(digest.get(), buffer.data(), got);
    deflater.Feed(buffer.data(), got, got == 0, *out);
    if (got == 0) break;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> sha{};
  unsigned int sha_length = 0;
  EVP_DigestFinal_ex(digest.get(), sha.data(), &sha_length);
  const std::string hex =
      LowerHex(std::string_view(reinterpret_cast<const char*>(sha.data()), sha_length));
  const std::string block =
      SignatureBlock(SignMessage(private_pem, SignedMessage(target_name, hex)));
  out->Write(block.data(), block.size());
  out->Sync();
}

bool VerifyPackage(const std::string& package_path, const std::string& target_name,
                   const std::string& public_key, const std::string& unpack_path) {
  {
    const auto in = OpenHostInput(package_path);
    const auto out = OpenHostOutput(unpack_path);
    InflateZlibStream(*in, *out);
    out->Sync();
  }
  return VerifyPackageFiles(package_path, unpack_path, target_name, public_key);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RunTimeError(kErrFileNotFound, "File not found: " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteNewFile(const std::string& path, const std::string& content, bool private_file) {
  // O_EXCL: a key already there is the one clients trust; never replace it.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_file ? 0600 : 0644);
  if (fd < 0 && errno == EEXIST) throw RunTimeError(kErrFileExists, "File already exists: " + path);
  if (fd < 0) throw RunTimeError(kErrPathFileAccess, "Cannot write: " + path);
  if (private_file) ::fchmod(fd, 0600);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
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
