/*
 * Hashes on a worker thread: Update copies each piece into waiting_ under mutex_, and Work takes
 * pieces from the front and feeds them to the inner digest outside the lock, with changed_ waking
 * either side. Stop sets closing_ and joins; Finish lets the queue drain first, while the
 * destructor drops whatever still waits.
 */
#include "package/threaded_sha256.h"

#include <utility>

namespace kv {

ThreadedSha256::ThreadedSha256(std::unique_ptr<Sha256> inner)
    : inner_(std::move(inner)), worker_([this] { Work(); }) {}

ThreadedSha256::~ThreadedSha256() { Stop(true); }

void ThreadedSha256::Update(std::string_view bytes) {
  if (bytes.empty()) return;
  std::unique_lock lock(mutex_);
  // The caller blocks here while the queue is full, and the worker's notify after each pop wakes
  // it.
  changed_.wait(lock, [this] { return waiting_.size() < kMaxWaiting; });
  waiting_.emplace_back(bytes);
  length_ += bytes.size();
  changed_.notify_all();
}

std::string ThreadedSha256::Finish() {
  Stop(false);
  // Stop has joined the worker, so failed_ and inner_ are read here without the lock.
  if (failed_ || !inner_) return {};
  return inner_->Finish();
}

void ThreadedSha256::Stop(bool drop_waiting) {
  if (!worker_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    if (drop_waiting) waiting_.clear();
  }
  changed_.notify_all();
  worker_.join();
}

void ThreadedSha256::Work() {
  for (;;) {
    std::string piece;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
      if (waiting_.empty()) return;  // closing, and everything hashed
      piece = std::move(waiting_.front());
      waiting_.pop_front();
    }
    changed_.notify_all();  // room for the next piece
    try {
      if (!failed_ && inner_) inner_->Update(piece);
    } catch (...) {
      // Nothing may leave the thread; the digest fails closed instead.
      const std::lock_guard lock(mutex_);
      failed_ = true;
    }
  }
}

}  // namespace kv
