#ifndef KV_PLATFORM_UPDATE_PIPE_H_
#define KV_PLATFORM_UPDATE_PIPE_H_

#include <cstddef>
#include <memory>
#include <string>

namespace kv {

// One end of a connection between the launcher and the update service: a
// stream of bytes both ways. Closed when destroyed.
class PipeStream {
 public:
  virtual ~PipeStream() = default;
  // Reads up to `size` bytes, waiting for at least one; 0 when the other
  // end is gone or the connection broke.
  virtual std::size_t Read(char* data, std::size_t size) = 0;
  // Writes every byte; false when the other end is gone.
  virtual bool Write(const char* data, std::size_t size) = 0;
};

// The launcher's way to the update service.
class UpdateServiceConnector {
 public:
  virtual ~UpdateServiceConnector() = default;
  // True when the service is installed on this machine, so updates go
  // through it and never through files the user writes.
  virtual bool Installed() = 0;
  // A folder of the user's own (a program path) where packages wait for
  // the service, made when missing.
  virtual std::string DownloadFolder() = 0;
  // Starts the service when needed and connects; nothing when it cannot be
  // reached.
  virtual std::unique_ptr<PipeStream> Connect() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_UPDATE_PIPE_H_
