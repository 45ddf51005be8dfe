/*
 * Builds and checks binary deltas between releases of one target. MakeDelta unpacks the installed
 * release's package into memory and checks its length and SHA-256 against the package header. It
 * then reads the new file whole, compresses it as one zstd frame that uses the old content as its
 * prefix, and writes the signed delta front followed by that frame. VerifyDelta proves the front
 * with the public key. Given the installed file, it checks that file's digest against the header's
 * starting digest, applies the patch through a DigestingOutput, and compares the result with the
 * header. IsDeltaFile only tests the leading magic bytes.
 */
#include "tools/delta_writer.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <memory>

#include "common/run_time_error.h"
#include "package/delta_check.h"
#include "package/package_check.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/patch_component.h"
#include "platform/zlib/zlib_inflate.h"
#include "platform/zstd/zstd_patch.h"
#include "tools/host_files.h"
#include "tools/package_writer.h"

namespace kv {
namespace {

// Up to this level zstd emits the long matches it finds in the reference
// as they are; the optimal parsers of the higher levels (made for small
// windows) were seen to lose them on a 50 MB program, making a delta as
// large as the file compressed alone.
constexpr int kDeltaLevel = 12;
// Chunk size for reading whole files into memory; the size limit is checked once per chunk, before
// the chunk is appended.
constexpr std::size_t kBufferSize = 64 * 1024;

// Every refusal here is a RunTimeError with kErrInvalidArgument, so the message text is what the
// tool's user sees.
[[noreturn]] void Fail(const std::string& what) { throw RunTimeError(kErrInvalidArgument, what); }

// Holds a reference to a string owned by the caller, so that string must outlive this object; Sync
// has nothing to flush.
class StringOutput : public OutputFile {
 public:
  explicit StringOutput(std::string& bytes) : bytes_(bytes) {}
  void Write(const char* data, std::size_t size) override { bytes_.append(data, size); }
  void Sync() override {}

 private:
  std::string& bytes_;
};

// Counts and digests what is written, and passes it on to a file if any.
class DigestingOutput : public OutputFile {
 public:
  // The digest starts at construction; `file` may be null, and then the bytes are only counted and
  // hashed.
  DigestingOutput(Crypto& crypto, OutputFile* file) : digest_(crypto.NewSha256()), file_(file) {}
  void Write(const char* data, std::size_t size) override {
    digest_->Update(std::string_view(data, size));
    length_ += size;
    if (file_) file_->Write(data, size);
  }
  void Sync() override {
    if (file_) file_->Sync();
  }
  std::uint64_t Length() const { return length_; }
  // Gives the SHA-256 of everything written through this object, which VerifyDelta compares with
  // the header's digest.
  std::string Finish() { return digest_->Finish(); }

 private:
  std::unique_ptr<Sha256> digest_;
  OutputFile* file_;
  std::uint64_t length_ = 0;
};

// Reaches a data offset by reading and discarding, since InputFile offers only sequential Read; at
// end of file it stops without an error.
void SkipBytes(InputFile& in, std::size_t count) {
  std::array<char, 4096> buffer{};
  while (count > 0) {
    const std::size_t got = in.Read(buffer.data(), std::min(count, buffer.size()));
    if (got == 0) break;
    count -= got;
  }
}

// The installed release's package: its header and its content, which must
// be what the header says.
struct OldRelease {
  PackageHeader header;
  std::string content;
};

// Opens the package twice: first to parse its front, then from the start again to skip to
// data_offset and inflate. The target and the declared length are refused before inflating, so the
// in-memory content is bounded by kMaxPatchFileSize.
OldRelease ReadOldRelease(const std::string& path, const std::string& target_name) {
  OldRelease old;
  std::optional<PackageFront> front;
  {
    const auto in = OpenHostInput(path);
    front = ReadPackageFront(ReadFrontBytes(*in));
  }
  if (!front) Fail("not a package of this format: " + path);
  if (front->header.target_name != target_name) {
    Fail("the package " + path + " is for " + front->header.target_name + ", not " + target_name);
  }
  if (front->header.length > static_cast<std::uint64_t>(kMaxPatchFileSize)) {
    Fail("the installed file is too large to patch: " + path);
  }
  const auto in = OpenHostInput(path);
  SkipBytes(*in, front->data_offset);
  StringOutput out(old.content);
  try {
    InflateZlibStream(*in, out, static_cast<std::int64_t>(front->header.length));
  } catch (const RunTimeError& error) {
    // Inflate errors are raised again with the package path, so the user learns which file failed.
    Fail("the package " + path + " does not unpack: " + error.Description());
  }
  OpensslCrypto crypto;
  const auto digest = crypto.NewSha256();
  digest->Update(old.content);
  // Both checks are needed because MakeDelta copies this header's sha256 into from_sha256, which
  // an installer compares with its own file.
  if (old.content.size() != front->header.length || digest->Finish() != front->header.sha256) {
    Fail("the package " + path + " does not hold what its header says");
  }
  old.header = front->header;
  return old;
}

// Fails as soon as the running size would pass kMaxPatchFileSize; for example, after one 64 KiB
// chunk, a second full chunk makes 128 KiB and is refused if the limit is below that.
std::string ReadNewFile(const std::string& path) {
  const auto in = OpenHostInput(path);
  std::string bytes;
  std::array<char, kBufferSize> buffer{};
  for (;;) {
    const std::size_t got = in->Read(buffer.data(), buffer.size());
    if (got == 0) return bytes;
    if (bytes.size() + got > static_cast<std::size_t>(kMaxPatchFileSize)) {
      Fail("the new file is too large for a delta: " + path);
    }
    bytes.append(buffer.data(), got);
  }
}

// Deleter that lets every Fail path free the zstd context.
struct CCtxFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// One zstd frame of `target` with `reference` as its prefix: long-distance
// matching finds the unchanged stretches of the old file however far they
// moved; the window covers both files (up to the decoder's bound), and the
// frame states its size and carries a checksum.
std::string PatchFrom(const std::string& reference, const std::string& target) {
  const std::unique_ptr<ZSTD_CCtx, CCtxFree> context(ZSTD_createCCtx());
  if (!context) Fail("zstd could not start");
  // Grows from 10 until 2^window_log covers both files together or reaches kPatchWindowLogMax.
  // Example: a 600,000-byte reference and a 500,000-byte target total 1,100,000; 2^20 = 1,048,576
  // is too small, so 21 is chosen unless the maximum is lower.
  int window_log = 10;
  while (window_log < kPatchWindowLogMax &&
         (std::uint64_t{1} << window_log) < reference.size() + target.size()) {
    ++window_log;
  }
  auto set = [&](ZSTD_cParameter parameter, int value) {
    if (ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), parameter, value))) {
      Fail("zstd refused a parameter");
    }
  };
  set(ZSTD_c_compressionLevel, kDeltaLevel);
  set(ZSTD_c_windowLog, window_log);
  set(ZSTD_c_enableLongDistanceMatching, 1);
  set(ZSTD_c_checksumFlag, 1);
  set(ZSTD_c_contentSizeFlag, 1);
  // zstd keeps only a pointer to `reference` and uses it for the next frame only, so `reference`
  // must stay alive until ZSTD_compress2 returns.
  if (ZSTD_isError(ZSTD_CCtx_refPrefix(context.get(), reference.data(), reference.size()))) {
    Fail("zstd refused the reference");
  }
  // Sized by ZSTD_compressBound so a single call always has room for the whole frame, then trimmed
  // to the real size.
  std::string patch(ZSTD_compressBound(target.size()), '\0');
  const std::size_t size = ZSTD_compress2(context.get(), patch.data(), patch.size(),
                                          target.data(), target.size());
  if (ZSTD_isError(size)) Fail(std::string("zstd failed: ") + ZSTD_getErrorName(size));
  patch.resize(size);
  return patch;
}

}  // namespace

// The patch is computed before the output is opened, so a failing compression creates no file.
// OpenHostOutput replaces by default, so an existing file at output_path is overwritten.
DeltaHeader MakeDelta(const std::string& old_package_path, const std::string& new_file_path,
                      const std::string& target_name, const std::string& private_pem,
                      const std::string& output_path, std::uint64_t release) {
  const OldRelease old = ReadOldRelease(old_package_path, target_name);
  // The release must rise strictly: from release 7, only 8 or above is accepted.
  if (release <= old.header.release) {
    Fail("the release must be above " + std::to_string(old.header.release) +
         ", the one the delta starts from");
  }
  const std::string target = ReadNewFile(new_file_path);
  DeltaHeader header;
  header.target_name = target_name;
  header.from_release = old.header.release;
  header.from_sha256 = old.header.sha256;
  header.release = release;
  header.length = target.size();
  {
    OpensslCrypto crypto;
    const auto digest = crypto.NewSha256();
    digest->Update(target);
    header.sha256 = digest->Finish();
  }
  header.method = std::string(kZstdPatchFromMethod);
  const std::string patch = PatchFrom(old.content, target);
  const std::string text = DeltaHeaderText(header);
  // The signature is made over the exact header text that goes into the front.
  const std::string front = DeltaFrontBytes(text, SignMessage(private_pem, text));
  const auto out = OpenHostOutput(output_path);
  out->Write(front.data(), front.size());
  out->Write(patch.data(), patch.size());
  out->Sync();
  return header;
}

// Expected refusals are returned in the report, while failures to open files still throw.
DeltaVerifyReport VerifyDelta(const std::string& delta_path, const std::string& target_name,
                              const std::string& public_key,
                              const std::optional<std::string>& installed_path,
                              const std::optional<std::string>& apply_path) {
  DeltaVerifyReport report;
  OpensslCrypto crypto;
  std::string first_bytes;
  {
    const auto in = OpenHostInput(delta_path);
    first_bytes = ReadFrontBytes(*in);
  }
  // The header is recorded even when the proof fails, so the report can show what the file claims.
  if (const auto front = ReadDeltaFront(first_bytes)) report.header = front->header;
  const DeltaVerdict proven = ProvenDeltaFront(crypto, public_key, first_bytes, target_name);
  if (!proven.front) {
    report.problem = std::string(DeltaRefusalText(proven.refusal));
    return report;
  }
  // With no installed file, only the front is checked.
  if (!installed_path) {
    report.good = true;
    return report;
  }
  const DeltaHeader& header = proven.front->header;
  std::string reference;
  {
    const auto in = OpenHostInput(*installed_path);
    StringOutput out(reference);
    std::array<char, kBufferSize> buffer{};
    for (;;) {
      const std::size_t got = in->Read(buffer.data(), buffer.size());
      if (got == 0) break;
      // An oversized installed file is reported as kTooLarge instead of thrown.
      if (reference.size() + got > static_cast<std::size_t>(kMaxPatchFileSize)) {
        report.problem = std::string(DeltaRefusalText(DeltaRefusal::kTooLarge));
        return report;
      }
      out.Write(buffer.data(), got);
    }
  }
  const auto digest = crypto.NewSha256();
  digest->Update(reference);
  if (digest->Finish() != header.from_sha256) {
    report.problem = std::string(DeltaRefusalText(DeltaRefusal::kOtherFile));
    return report;
  }
  const auto in = OpenHostInput(delta_path);
  SkipBytes(*in, proven.front->data_offset);
  // With no apply path, the file pointer is null and DigestingOutput only counts and hashes.
  const auto file = apply_path ? OpenHostOutput(*apply_path) : nullptr;
  DigestingOutput out(crypto, file.get());
  try {
    ApplyZstdPatch(reference, *in, out, static_cast<std::int64_t>(header.length));
  } catch (const RunTimeError& error) {
    // Only these malformed-delta errors become a report; any other error, such as device I/O,
    // propagates.
    if (error.Number() != kErrInputPastEnd && error.Number() != kErrCorruptDelta &&
        error.Number() != kErrPackageTooLong && error.Number() != kErrDeltaTooLarge) {
      throw;
    }
    report.problem = error.Description();
    return report;
  }
  if (file) file->Sync();
  // Both the length and the digest must match the signed header.
  if (out.Length() != header.length || out.Finish() != header.sha256) {
    report.problem = "the made file does not match the header";
    return report;
  }
  report.good = true;
  return report;
}

// A file that cannot be opened gives false, but a read error raised by Read still propagates.
bool IsDeltaFile(const std::string& path) {
  std::unique_ptr<InputFile> in;
  try {
    in = OpenHostInput(path);
  } catch (const RunTimeError&) {
    return false;
  }
  std::string magic(kDeltaMagic.size(), '\0');
  std::size_t filled = 0;
  while (filled < magic.size()) {
    const std::size_t got = in->Read(magic.data() + filled, magic.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  // Only the bytes read are passed on, so a file shorter than the magic passes only its prefix.
  return StartsAsDelta(magic.substr(0, filled));
}

}  // namespace kv
