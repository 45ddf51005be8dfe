#ifndef KV_PLATFORM_ZLIB_COMPONENT_H_
#define KV_PLATFORM_ZLIB_COMPONENT_H_

#include <cstdint>
#include <string>

namespace kv {

// Decompresses a zlib stream from one file into another, streaming.
class ZlibComponent {
 public:
  virtual ~ZlibComponent() = default;
  virtual void SetInputFile(const std::string& path) = 0;
  virtual void SetOutputFile(const std::string& path) = 0;
  virtual void SetCompressionLevel(std::int32_t level) = 0;
  // Decompresses input into output (created or replaced). A failure
  // (missing input, corrupt data, write error) raises a run-time error.
  virtual void Decompress() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_ZLIB_COMPONENT_H_
