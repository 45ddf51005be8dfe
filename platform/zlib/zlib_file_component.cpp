#include "platform/zlib/zlib_file_component.h"

#include "platform/zlib/zlib_inflate.h"

namespace kv {

void ZlibFileComponent::Decompress() {
  const auto in = files_.OpenForRead(input_);
  const auto out = files_.OpenForWrite(output_, false);
  InflateZlibStream(*in, *out);
  out->Sync();
}

}  // namespace kv
