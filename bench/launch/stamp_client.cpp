// A client stand-in for the launch benchmark: writes the moment it started
// (CLOCK_MONOTONIC, nanoseconds) to $KV_STAMP_FILE and exits.
#include <cstdio>
#include <cstdlib>

#include "bench/support/timing.h"

int main() {
  const long long started = kv::bench::NowNs();
  const char* path = std::getenv("KV_STAMP_FILE");
  if (path == nullptr) return 2;
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%lld\n", started);
  std::fclose(out);
  return 0;
}
