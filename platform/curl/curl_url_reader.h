#ifndef KV_PLATFORM_CURL_CURL_URL_READER_H_
#define KV_PLATFORM_CURL_CURL_URL_READER_H_

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/curl/curl_session.h"
#include "platform/internet_session.h"

namespace kv {

// Reads an address's body in order through a small bounded buffer: the
// transfer is paused whenever the buffer is full, so memory use does not
// grow with the file.
class CurlUrlReader : public UrlReader {
 public:
  // At most this much is held between the network and the reader.
  static constexpr std::size_t kBufferLimit = 256 * 1024;

  CurlUrlReader(std::shared_ptr<CurlSession> session, std::string url);
  ~CurlUrlReader() override;
  CurlUrlReader(const CurlUrlReader&) = delete;
  CurlUrlReader& operator=(const CurlUrlReader&) = delete;

  // Sends the request (ranged from `offset` when above 0) and waits for
  // the answer's header block. False when no answer came.
  bool Start(std::int64_t offset);
  // As Start, sending `if_range` as If-Range when it is not empty.
  bool Start(std::int64_t offset, const std::string& if_range);

  std::optional<std::int64_t> MoveTo(std::int64_t offset) override;
  std::optional<std::int64_t> MoveToIfSame(std::int64_t offset,
                                           const std::string& validator) override;
  std::string Validator() const override;
  std::int64_t WholeLength() const override;
  std::optional<std::size_t> Read(char* data, std::size_t size) override;
  InternetFailure LastFailure() const override { return failure_; }

 private:
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
  std::size_t Available() const { return buffer_.size() - read_at_; }
  void Stop();
  std::optional<std::int64_t> MoveToStarted(std::int64_t offset, const std::string& if_range);

  std::shared_ptr<CurlSession> session_;
  std::string url_;
  std::string range_;
  CURL* easy_ = nullptr;
  CurlTransfer transfer_;
  bool added_ = false;
  bool paused_ = false;
  bool answered_ = false;  // the final answer's header block is complete
  bool at_end_ = false;    // moved to the end of the data: nothing to read
  bool redirect_ = false;  // the current answer names a Location
  long status_ = 0;
  std::string content_range_;
  std::string etag_;
  std::string last_modified_;
  std::int64_t content_length_ = -1;
  curl_slist* request_headers_ = nullptr;
  std::vector<char> buffer_;
  std::size_t read_at_ = 0;
  InternetFailure failure_ = InternetFailure::kNone;
};

}  // namespace kv

#endif  // KV_PLATFORM_CURL_CURL_URL_READER_H_
