#ifndef KV_PLATFORM_WIN32_SERVICE_WIN32_PIPE_SERVER_H_
#define KV_PLATFORM_WIN32_SERVICE_WIN32_PIPE_SERVER_H_

#include <cstdint>
#include <functional>

#include "platform/update_pipe.h"

namespace kv {

// The service's side of the update pipe: listens on the pipe (made with the
// pipe's security descriptor, local clients only, and failing when another
// program already holds the name) and serves each connection on a thread
// of its own, so a second launcher hears an answer while one is served.
class Win32PipeServer {
 public:
  // `serve` runs once per connection; the connection is flushed and closed
  // after it returns. `wait_ms` bounds each read and write.
  Win32PipeServer(std::function<void(PipeStream&)> serve, std::uint32_t wait_ms)
      : serve_(std::move(serve)), wait_ms_(wait_ms) {}

  // Serves until `stop_event` is set or `idle_ms` pass without a
  // connection while none is being served. False when the pipe could not
  // be made.
  bool Run(void* stop_event, std::uint32_t idle_ms);

 private:
  std::function<void(PipeStream&)> serve_;
  std::uint32_t wait_ms_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_SERVICE_WIN32_PIPE_SERVER_H_
