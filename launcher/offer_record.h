#ifndef KV_LAUNCHER_OFFER_RECORD_H_
#define KV_LAUNCHER_OFFER_RECORD_H_

#include <optional>
#include <string>

#include "launcher/shared_state.h"

namespace kv {

class FileSystem;

// What became of a server file the last time it was fetched: the server's
// answer for it (size and date text, as the update check saw them) and
// whether it was installed or refused. While the server still answers the
// same, that file is not offered again, whatever its date says, so a
// refused package or a date in the future never costs a download at every
// start.
struct OfferRecord {
  enum class Outcome { kInstalled, kRefused };
  Outcome outcome = Outcome::kRefused;
  ServerOffer offer;
  bool operator==(const OfferRecord&) const = default;
};

// The record's file: beside the package's kept copy, one per package.
inline std::string OfferRecordPath(const std::string& kept_copy) { return kept_copy + ".offer"; }
// Where a new record is written before it takes the record's place.
inline std::string OfferRecordDraftPath(const std::string& kept_copy) {
  return OfferRecordPath(kept_copy) + ".new";
}

// The record, or nothing when there is none or it cannot be read as one.
// Never raises.
std::optional<OfferRecord> ReadOfferRecord(FileSystem& files, const std::string& kept_copy);

// Writes the record beside its draft and puts it in place in one step, so a
// crash leaves the old record or the new one. A record that cannot be
// written is left out (its draft removed): it only saves a download.
void WriteOfferRecord(FileSystem& files, const std::string& kept_copy, const OfferRecord& record);

// The record's text; the date text comes last and runs to the end, so any
// text the server sent fits.
std::string OfferRecordText(const OfferRecord& record);
std::optional<OfferRecord> ParseOfferRecord(const std::string& text);

}  // namespace kv

#endif  // KV_LAUNCHER_OFFER_RECORD_H_
