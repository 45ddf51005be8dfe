// A client stand-in for the launch benchmark: writes the moment it started
// (CLOCK_MONOTONIC, nanoseconds) to $KV_STAMP_FILE and exits.
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* path = std::getenv("KV_STAMP_FILE");
  if (path == nullptr) return 2;
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fclose(out);
  return 0;
}
