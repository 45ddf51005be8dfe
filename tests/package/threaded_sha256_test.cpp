/*
 * ThreadedSha256 wraps a Sha256 so that hashing runs apart from the caller. Update hands over a
 * piece and adds to Length, and Finish returns the inner digest, or an empty string when hashing
 * threw. RecordingDigest keeps the bytes it is given, so order and completeness show in its
 * "digest". It can also block on its first piece until released, which shows that Update keeps
 * accepting pieces while the hash is stuck.
 */
#include "package/threaded_sha256.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {
namespace {

// Keeps what it is given as its "digest"; may hold its first piece until
// released, or fail on a chosen piece.
class RecordingDigest : public Sha256 {
 public:
  void Update(std::string_view bytes) override {
    // pieces counts calls to Update, empty ones included, so fail_at and hold_first refer to call
    // numbers.
    const int piece = pieces++;
    // Blocks the hashing until the test sets release.
    if (hold_first && piece == 0) release.get_future().wait();
    if (piece == fail_at) throw std::runtime_error("hashing failed");
    bytes_.append(bytes);
  }
  std::string Finish() override { return "digest of " + bytes_; }

  bool hold_first = false;
  int fail_at = -1;
  int pieces = 0;
  std::promise<void> release;

 private:
  std::string bytes_;
};

TEST(ThreadedSha256Test, HashesEveryPieceInOrderAndCountsThem) {
  auto inner = std::make_unique<RecordingDigest>();
  ThreadedSha256 digest(std::move(inner));
  std::string all;
  for (int i = 0; i < 2000; ++i) {
    const std::string piece = "piece " + std::to_string(i) + ";";
    digest.Update(piece);
    // Empty pieces add nothing: the digest still equals the pieces joined in order.
    digest.Update("");
    all += piece;
  }
  EXPECT_EQ(digest.Length(), all.size());
  EXPECT_EQ(digest.Finish(), "digest of " + all);
}

TEST(ThreadedSha256Test, NothingGivenIsTheDigestOfNothing) {
  ThreadedSha256 digest(std::make_unique<RecordingDigest>());
  EXPECT_EQ(digest.Length(), 0u);
  EXPECT_EQ(digest.Finish(), "digest of ");
}

TEST(ThreadedSha256Test, FeederDoesNotWaitForTheHashing) {
  auto inner = std::make_unique<RecordingDigest>();
  RecordingDigest& held = *inner;
  held.hold_first = true;
  ThreadedSha256 digest(std::move(inner));
  // The first piece is held inside the hash: the rest must still be taken.
  std::vector<std::string> pieces;
  std::string all;
  // kMaxWaiting+1 pieces: one held inside the hash plus kMaxWaiting more, all of which Update must
  // accept without waiting.
  for (std::size_t i = 0; i <= ThreadedSha256::kMaxWaiting; ++i) {
    pieces.emplace_back(1000, static_cast<char>('a' + i));
    all += pieces.back();
  }
  auto fed = std::async(std::launch::async, [&] {
    for (const std::string& piece : pieces) digest.Update(piece);
  });
  // After 30 seconds the feeder counts as stuck behind the held piece.
  const bool returned = fed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "Update waited for the hashing";
  // Only now does the hash go on, so Finish can end.
  held.release.set_value();
  fed.wait();
  EXPECT_EQ(digest.Finish(), "digest of " + all);
}

TEST(ThreadedSha256Test, FailedHashingFailsClosedAndTakesTheRestWithoutHanging) {
  auto inner = std::make_unique<RecordingDigest>();
  // The fourth call throws; the remaining Updates must return, and Finish must give an empty
  // digest.
  inner->fail_at = 3;
  ThreadedSha256 digest(std::move(inner));
  for (int i = 0; i < 100; ++i) digest.Update("more");
  EXPECT_EQ(digest.Finish(), "") << "no digest compares equal to an empty one";
}

TEST(ThreadedSha256Test, DigestDroppedUnfinishedEndsItsThread) {
  auto inner = std::make_unique<RecordingDigest>();
  RecordingDigest& held = *inner;
  held.hold_first = true;
  {
    ThreadedSha256 digest(std::move(inner));
    for (int i = 0; i < 5; ++i) digest.Update("piece");
    // The hash is let go before the digest is destroyed without Finish, so the destructor has a
    // thread it can end.
    held.release.set_value();
  }
  SUCCEED() << "the destructor returned";
}

}  // namespace
}  // namespace kv
