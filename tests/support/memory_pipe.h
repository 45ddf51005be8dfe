#ifndef KV_TESTS_SUPPORT_MEMORY_PIPE_H_
#define KV_TESTS_SUPPORT_MEMORY_PIPE_H_

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/update_pipe.h"

namespace kv {

// One end of a connection whose other end is a script: Read hands out the
// scripted bytes (in pieces of at most `piece` bytes, as a pipe may) and
// then 0, as when the peer has gone; Write collects. `write_budget` bytes
// may be written before writes fail, as to a peer that stopped listening.
class ScriptedPipe : public PipeStream {
 public:
  explicit ScriptedPipe(std::string script, std::size_t piece = 7)
      : script_(std::move(script)), piece_(piece) {}

  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t n = std::min({size, piece_, script_.size() - at_});
    std::memcpy(data, script_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool Write(const char* data, std::size_t size) override {
    if (size > write_budget) return false;
    write_budget -= size;
    written.append(data, size);
    return true;
  }
  // Script bytes the reader never took.
  std::size_t Unread() const { return script_.size() - at_; }

  std::string written;
  std::size_t write_budget = static_cast<std::size_t>(-1);

 private:
  std::string script_;
  std::size_t at_ = 0;
  std::size_t piece_;
};

// Two connected ends for a launcher and a service on two threads. Closing
// (destroying) one end makes the other's reads end and its writes fail.
class MemoryPipe {
 public:
  std::unique_ptr<PipeStream> End(int side) { return std::make_unique<EndStream>(shared_, side); }

 private:
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<char> toward[2];
    bool open[2] = {true, true};
  };
  class EndStream : public PipeStream {
   public:
    EndStream(std::shared_ptr<Shared> shared, int side) : shared_(std::move(shared)), side_(side) {}
    ~EndStream() override {
      std::lock_guard<std::mutex> hold(shared_->lock);
      shared_->open[side_] = false;
      shared_->changed.notify_all();
    }
    std::size_t Read(char* data, std::size_t size) override {
      std::unique_lock<std::mutex> hold(shared_->lock);
      std::deque<char>& in = shared_->toward[side_];
      shared_->changed.wait(hold, [&] { return !in.empty() || !shared_->open[1 - side_]; });
      const std::size_t n = std::min(size, in.size());
      std::copy_n(in.begin(), n, data);
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
      return n;
    }
    bool Write(const char* data, std::size_t size) override {
      std::lock_guard<std::mutex> hold(shared_->lock);
      if (!shared_->open[1 - side_]) return false;
      shared_->toward[1 - side_].insert(shared_->toward[1 - side_].end(), data, data + size);
      shared_->changed.notify_all();
      return true;
    }

   private:
    std::shared_ptr<Shared> shared_;
    int side_;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_MEMORY_PIPE_H_
