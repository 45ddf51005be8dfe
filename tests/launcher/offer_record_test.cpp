/*
 * Checks the offer record stored beside a kept file under an ".offer" suffix. WriteOfferRecord
 * saves an outcome with the offer's size and last-modified text, and ReadOfferRecord gives it back
 * or nothing. OfferRecordText builds text that ParseOfferRecord and ReadOfferRecord accept. A
 * write goes through an ".offer.new" draft that replaces the record, and failures leave the old
 * record in place.
 */
#include "launcher/offer_record.h"

#include <gtest/gtest.h>

#include "common/run_time_error.h"
#include "fakes/fake_file_system.h"

namespace kv {
namespace {

using Outcome = OfferRecord::Outcome;

const std::string kKept = "c:\\program files\\korvandel\\kv32.upd";
const std::string kRecord = kKept + ".offer";
const std::string kDraft = kKept + ".offer.new";

// Sizes from the largest 64-bit value down to -1, and dates holding line breaks or a NUL, must
// survive a write and a read unchanged.
TEST(OfferRecord, AnyTextTheServerSentComesBackAsItWas) {
  const OfferRecord records[] = {
      {Outcome::kInstalled, {1234, "Sat, 17 Nov 2007 15:21:50 GMT"}},
      {Outcome::kRefused, {9223372036854775807, ""}},
      {Outcome::kRefused, {-1, "Not Available"}},
      {Outcome::kInstalled, {7, "two\nlines\r\nand last-modified 5\n"}},
      {Outcome::kRefused, {7, std::string("nul\0inside", 10)}},
  };
  for (const OfferRecord& record : records) {
    FakeFileSystem files;
    files.AddFolder("c:\\program files\\korvandel");
    WriteOfferRecord(files, kKept, record);
    EXPECT_EQ(ReadOfferRecord(files, kKept), record) << record.offer.last_modified;
  }
}

TEST(OfferRecord, FileThatIsNoRecordOfOursIsNone) {
  const std::string good = OfferRecordText({Outcome::kRefused, {12, "date"}});
  ASSERT_TRUE(ParseOfferRecord(good));
  // Each text differs from a good record in one way. "kvoffer 2" replaces the first nine
  // characters, the cut drops only the last character, and the rest break a single line.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another format", "kvoffer 2" + good.substr(9)},
      {"cut before its end", good.substr(0, good.size() - 1)},
      {"an unknown outcome", "kvoffer 1\noutcome maybe\nsize 12\nlast-modified date\n"},
      {"a size that is no number", "kvoffer 1\noutcome refused\nsize 12x\nlast-modified date\n"},
      {"a size past 64 bits",
       "kvoffer 1\noutcome refused\nsize 99999999999999999999\nlast-modified date\n"},
      {"no date line", "kvoffer 1\noutcome refused\nsize 12\n"},
  };
  for (const auto& c : cases) {
    FakeFileSystem files;
    files.AddFile(kRecord, c.text);
    EXPECT_FALSE(ReadOfferRecord(files, kKept)) << c.name;
  }
  FakeFileSystem files;
  // The last line is stretched by 4096 characters but still ends in a newline, so only its length
  // can get it refused.
  files.AddFile(kRecord, good.substr(0, good.size() - 1) + std::string(4096, 'x') + "\n");
  EXPECT_FALSE(ReadOfferRecord(files, kKept)) << "too long to be ours";
  // A file that cannot be opened reads as no record, not as an error.
  files.open_for_read_error = kErrPathFileAccess;
  files.AddFile(kRecord, good);
  EXPECT_FALSE(ReadOfferRecord(files, kKept)) << "unreadable";
}

// A crash at any point leaves the old record or the new one: the new one is
// written whole beside it, pushed to the disk, and only then takes its place.
TEST(OfferRecord, NewRecordTakesTheOldOnesPlaceInOneStep) {
  FakeFileSystem files;
  const OfferRecord old_record{Outcome::kInstalled, {1, "old"}};
  files.AddFile(kRecord, OfferRecordText(old_record));
  const OfferRecord new_record{Outcome::kRefused, {2, "new"}};
  WriteOfferRecord(files, kKept, new_record);
  // The log holds just one replace of the draft onto the record.
  EXPECT_EQ(files.log, std::vector<std::string>{"Replace " + kDraft + " -> " + kRecord});
  EXPECT_EQ(ReadOfferRecord(files, kKept), new_record);
  EXPECT_FALSE(files.Exists(kDraft));
}

TEST(OfferRecord, RecordThatCannotBeWrittenLeavesTheOldOneAndNoDraft) {
  // Fails once while writing the draft and once while replacing it. Either way the write raises
  // nothing, the old record reads back, and no draft is left.
  for (const bool fails_in_replace : {false, true}) {
    FakeFileSystem files;
    const OfferRecord old_record{Outcome::kInstalled, {1, "old"}};
    files.AddFile(kRecord, OfferRecordText(old_record));
    if (fails_in_replace) {
      files.replace_error = kErrPermissionDenied;
    } else {
      files.write_error = kErrDiskFull;
    }
    EXPECT_NO_THROW(WriteOfferRecord(files, kKept, {Outcome::kRefused, {2, "new"}}));
    EXPECT_EQ(ReadOfferRecord(files, kKept), old_record) << fails_in_replace;
    EXPECT_FALSE(files.Exists(kDraft)) << fails_in_replace;
  }
}

}  // namespace
}  // namespace kv
