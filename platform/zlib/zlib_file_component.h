#ifndef KV_PLATFORM_ZLIB_ZLIB_FILE_COMPONENT_H_
#define KV_PLATFORM_ZLIB_ZLIB_FILE_COMPONENT_H_

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/zlib/zlib_inflate.h"
#include "platform/zlib_component.h"

namespace kv {

// The zlib component: unpacks the input file's zlib stream into the
// output file (created or replaced) and flushes the output to disk, since
// the installer puts it in place of a program right after.
class ZlibFileComponent : public ZlibComponent {
 public:
  explicit ZlibFileComponent(FileSystem& files) : files_(files) {}

  void SetInputFile(const std::string& path) override { input_ = path; }
  void SetOutputFile(const std::string& path) override { output_ = path; }
  // The installer sets the level (6) before every unpack, as callers of
  // this component always have; the level only matters when packing, so
  // unpacking accepts it and keeps nothing.
  void SetCompressionLevel(std::int32_t /*level*/) override {}
  void SetInputOffset(std::int64_t offset) override { offset_ = offset; }
  void SetOutputLimit(std::int64_t limit) override { limit_ = limit < 0 ? kNoOutputLimit : limit; }
  // Raises 53 for a missing input, the file system's numbers for an output
  // that cannot be written, and the numbers of InflateZlibStream (62 also
  // for an input shorter than the offset).
  void Decompress() override;

 private:
  FileSystem& files_;
  std::string input_;
  std::string output_;
  std::int64_t offset_ = 0;
  std::int64_t limit_ = kNoOutputLimit;
};

}  // namespace kv

#endif  // KV_PLATFORM_ZLIB_ZLIB_FILE_COMPONENT_H_
