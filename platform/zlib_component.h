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
  // Where the zlib stream begins in the input (the bytes before it are
  // skipped); 0 unless set.
  virtual void SetInputOffset(std::int64_t offset) = 0;
  // The most bytes the output may get; no limit unless set (a negative
  // value). Output that would pass it fails the unpack (error 32002) with
  // at most `limit` bytes written.
  virtual void SetOutputLimit(std::int64_t limit) = 0;
  // Decompresses input into output (created or replaced). A failure
  // (missing input, corrupt data, cut data, too much data, write error)
  // raises a run-time error: 62, 32001 and 32002 for the package's data,
  // 53 and the file system's numbers for the files.
  virtual void Decompress() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_ZLIB_COMPONENT_H_
