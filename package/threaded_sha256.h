#ifndef KV_PACKAGE_THREADED_SHA256_H_
#define KV_PACKAGE_THREADED_SHA256_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/crypto.h"

namespace kv {

// A digest that hashes on a thread of its own, so that whoever feeds it
// (the unpacking of a package) goes on meanwhile instead of waiting for
// each piece to be hashed. Some systems' hashing is slower than unpacking.
// Update copies the piece and returns at once, unless kMaxWaiting pieces
// already wait; Finish waits for the rest to be hashed.
class ThreadedSha256 : public Sha256 {
 public:
  static constexpr std::size_t kMaxWaiting = 16;

  explicit ThreadedSha256(std::unique_ptr<Sha256> inner);
  // A digest that was not finished is dropped.
  ~ThreadedSha256() override;
  ThreadedSha256(const ThreadedSha256&) = delete;
  ThreadedSha256& operator=(const ThreadedSha256&) = delete;

  void Update(std::string_view bytes) override;
  // The inner digest's result; an empty text when hashing failed, so that
  // no check built on it passes.
  std::string Finish() override;
  // The number of bytes given so far.
  std::uint64_t Length() const { return length_; }

 private:
  void Work();
  void Stop(bool drop_waiting);

  std::unique_ptr<Sha256> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  bool closing_ = false;
  bool failed_ = false;
  std::uint64_t length_ = 0;
  std::thread worker_;  // last: it starts once the members above exist
};

}  // namespace kv

#endif  // KV_PACKAGE_THREADED_SHA256_H_
