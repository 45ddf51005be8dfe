#ifndef KV_PLATFORM_WIN32_SERVICE_WIN32_PIPE_STREAM_H_
#define KV_PLATFORM_WIN32_SERVICE_WIN32_PIPE_STREAM_H_

#include <cstdint>

#include "platform/update_pipe.h"

namespace kv {

// A named pipe handle opened for overlapped use, read and written with a
// time limit per call so a peer that stops sending (or reading) is taken
// for gone. Owns the handle.
class Win32PipeStream : public PipeStream {
 public:
  Win32PipeStream(void* handle, std::uint32_t wait_ms);
  ~Win32PipeStream() override;
  Win32PipeStream(const Win32PipeStream&) = delete;
  Win32PipeStream& operator=(const Win32PipeStream&) = delete;

  std::size_t Read(char* data, std::size_t size) override;
  bool Write(const char* data, std::size_t size) override;
  // Waits until the peer has read everything written (the service does so
  // before it closes, so its last answer is not lost).
  void Flush();

 private:
  void* handle_;
  void* event_;
  std::uint32_t wait_ms_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_SERVICE_WIN32_PIPE_STREAM_H_
