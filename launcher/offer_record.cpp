/*
 * Turns an offer record into a short line-based text and back, and keeps that text in a file
 * beside a package's kept copy. The text is a version line, an outcome line, a size line and a
 * date line, and ParseOfferRecord accepts only that shape. ReadOfferRecord checks the file's
 * length before reading and answers nothing on any failure. WriteOfferRecord writes and syncs a
 * draft, then replaces the record with it, and deletes the draft when any step raises.
 */
#include "launcher/offer_record.h"

#include <charconv>
#include <string_view>

#include "common/run_time_error.h"
#include "platform/file_system.h"

namespace kv {
namespace {

constexpr std::string_view kFirstLine = "kvoffer 1\n";
constexpr std::string_view kInstalled = "outcome installed\n";
constexpr std::string_view kRefused = "outcome refused\n";
constexpr std::string_view kSize = "size ";
constexpr std::string_view kDate = "last-modified ";
// The server's date text fits the probe's 1 kB header block; a bigger file
// is no record of ours.
constexpr std::size_t kMaxRecordSize = 2048;

// Consumes the prefix only when it is present; otherwise the text is left unchanged, so the caller
// can try another prefix.
bool Take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string OfferRecordText(const OfferRecord& record) {
  std::string text(kFirstLine);
  text += record.outcome == OfferRecord::Outcome::kInstalled ? kInstalled : kRefused;
  text += kSize;
  text += std::to_string(record.offer.size) + "\n";
  text += kDate;
  text += record.offer.last_modified + "\n";
  return text;
}

std::optional<OfferRecord> ParseOfferRecord(const std::string& whole) {
  std::string_view text = whole;
  OfferRecord record;
  if (!Take(text, kFirstLine)) return std::nullopt;
  if (Take(text, kInstalled)) {
    record.outcome = OfferRecord::Outcome::kInstalled;
  } else if (Take(text, kRefused)) {
    record.outcome = OfferRecord::Outcome::kRefused;
  } else {
    return std::nullopt;
  }
  if (!Take(text, kSize)) return std::nullopt;
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  // The whole size text must be digits: "1234" gives 1234, but "12x4" stops at the x, so rest
  // falls short of end and the record is rejected.
  const auto [rest, error] = std::from_chars(text.data(), text.data() + end, record.offer.size);
  if (error != std::errc() || rest != text.data() + end) return std::nullopt;
  text.remove_prefix(end + 1);
  // The date is everything between its prefix and the final newline, so any text the server sent
  // reads back unchanged.
  if (!Take(text, kDate) || !text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  record.offer.last_modified = std::string(text);
  return record;
}

std::optional<OfferRecord> ReadOfferRecord(FileSystem& files, const std::string& kept_copy) {
  const std::string path = OfferRecordPath(kept_copy);
  try {
    const std::optional<std::int64_t> length = files.FileLength(path);
    if (!length || *length > static_cast<std::int64_t>(kMaxRecordSize)) return std::nullopt;
    const auto in = files.OpenForRead(path);
    std::string text;
    char buffer[512];
    // The loop stops once the limit is passed, so a file that grew after the length check is read
    // at most one buffer beyond it.
    while (text.size() <= kMaxRecordSize) {
      const std::size_t got = in->Read(buffer, sizeof buffer);
      if (got == 0) break;
      text.append(buffer, got);
    }
    if (text.size() > kMaxRecordSize) return std::nullopt;
    return ParseOfferRecord(text);
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
}

void WriteOfferRecord(FileSystem& files, const std::string& kept_copy, const OfferRecord& record) {
  const std::string draft = OfferRecordDraftPath(kept_copy);
  try {
    const std::string text = OfferRecordText(record);
    {
      const auto out = files.OpenForWrite(draft, false);
      out->Write(text.data(), text.size());
      out->Sync();
    }
    files.Replace(draft, OfferRecordPath(kept_copy));
  } catch (const RunTimeError&) {
    files.Delete(draft);
  }
}

}  // namespace kv
