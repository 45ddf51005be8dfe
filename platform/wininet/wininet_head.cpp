#include "platform/wininet/wininet_head.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/win32_common/wide_text.h"
#include "platform/wininet/wininet_request.h"

namespace kv {
namespace {

// What the waiting side and the worker of a time-limited HEAD share.
struct HeadWait {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool given_up = false;
  // The request while it is being sent; whoever takes it out closes it.
  HINTERNET request = nullptr;
  HeadAnswer answer;
};

HeadAnswer Failed(InternetFailure failure) {
  HeadAnswer answer;
  answer.failure = failure;
  return answer;
}

// The request; with `wait`, its handle is left where the waiting side can
// close it while the request is on its way.
HeadAnswer RunHead(const HeadRequest& r, HeadWait* wait) {
  const std::wstring server = Widen(r.target.server);
  const std::wstring user = r.credentials ? Widen(r.credentials->user) : std::wstring();
  const std::wstring password = r.credentials ? Widen(r.credentials->password) : std::wstring();
  InternetHandle connection(InternetConnectW(
      r.session, server.c_str(), r.target.port, r.credentials ? user.c_str() : nullptr,
      r.credentials ? password.c_str() : nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return Failed(LastFailureOr(InternetFailure::kOther));
  const std::wstring object = Widen(r.target.path);
  // From the server, never from a cache; a redirect is an answer of its own.
  InternetHandle request(HttpOpenRequestW(
      connection.get(), L"HEAD", object.c_str(), L"HTTP/1.0", nullptr, nullptr,
      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT |
          INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI,
      0));
  if (!request) return Failed(LastFailureOr(InternetFailure::kOther));
  ApplyTimeouts(request.get(), r.timeouts);
  const HINTERNET handle = request.get();
  if (wait != nullptr) {
    const std::lock_guard<std::mutex> guard(wait->mutex);
    if (wait->given_up) return Failed(InternetFailure::kTimedOut);
    wait->request = request.release();
  }

  const bool sent = SendOnce(handle, std::wstring(), r.timeouts);
  const InternetFailure send_failure =
      sent ? InternetFailure::kNone : LastFailureOr(InternetFailure::kDropped);
  std::unique_lock<std::mutex> lock;
  if (wait != nullptr) {
    lock = std::unique_lock<std::mutex>(wait->mutex);
    // Closed by the waiting side: its time is up, whatever came meanwhile.
    if (wait->request == nullptr) return Failed(InternetFailure::kTimedOut);
    request.reset(std::exchange(wait->request, nullptr));
  }
  if (!sent) return Failed(send_failure);
  std::optional<std::string> block = RawHeaderBlock(handle);
  if (!block || block->size() < 4 || block->compare(block->size() - 4, 4, "\r\n\r\n") != 0) {
    return Failed(InternetFailure::kDropped);
  }
  HeadAnswer answer;
  answer.answered = true;
  answer.header_block = std::move(*block);
  answer.status_code = StatusCode(handle);
  return answer;
}

}  // namespace

HeadAnswer SendHead(const HeadRequest& request) { return RunHead(request, nullptr); }

HeadAnswer SendHeadWithin(HeadRequest request, long limit_ms,
                          std::shared_ptr<const void> keep_alive) {
  // The worker's own waits end within the limit too, so an abandoned
  // worker does not outlive it by much where closing its handle does not
  // stop it.
  const auto limit = static_cast<unsigned long>(std::max(1L, limit_ms));
  request.timeouts.connect_ms = std::min(request.timeouts.connect_ms, limit);
  request.timeouts.receive_ms = std::min(request.timeouts.receive_ms, limit);

  auto wait = std::make_shared<HeadWait>();
  std::thread worker([wait, request = std::move(request), keep_alive = std::move(keep_alive)] {
    HeadAnswer answer = RunHead(request, wait.get());
    const std::lock_guard<std::mutex> guard(wait->mutex);
    wait->answer = std::move(answer);
    wait->finished = true;
    wait->done.notify_all();
  });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
  std::unique_lock<std::mutex> lock(wait->mutex);
  if (wait->done.wait_until(lock, deadline, [&wait] { return wait->finished; })) {
    lock.unlock();
    worker.join();
    // A wait the worker's own time-outs ended at the limit (Wine calls
    // those aborted connections) is the limit's doing all the same.
    if (!wait->answer.answered && std::chrono::steady_clock::now() >= deadline) {
      return Failed(InternetFailure::kTimedOut);
    }
    return std::move(wait->answer);
  }
  wait->given_up = true;
  if (wait->request != nullptr) InternetCloseHandle(std::exchange(wait->request, nullptr));
  lock.unlock();
  // It ends on its own, holding only what it shares with this call and
  // what keeps the session open.
  worker.detach();
  return Failed(InternetFailure::kTimedOut);
}

}  // namespace kv
