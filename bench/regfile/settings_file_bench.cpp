// The settings reader over a file holding one long continued hex value
// (as a careless export can), against a yardstick run side by side: read
// the same file's bytes and decode every hex pair in one straight pass.
// The ratio staying flat as the value grows means the reader is linear.
//
//   settings_file_bench [max-lines]     (default 300000)

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/support/timing.h"
#include "platform/regfile/reg_file_registry.h"
#include "settings/common_registry.h"
#include "support/temp_folder.h"

namespace {

using kv::bench::Clock;
using kv::bench::SecondsSince;

std::string SettingsFile(long lines) {
  std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
      "\"Blob\"=hex:00,\\\r\n";
  for (long i = 0; i < lines; ++i) text += "  4b,\\\r\n";
  text += "  00\r\n\"AppPath\"=\"D:\\\\K\"\r\n\"AutoUpdate\"=\"1\"\r\n";
  return text;
}

// The yardstick: the file's bytes, then every two-digit hex item decoded.
std::size_t ReadAndDecode(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (std::isxdigit(static_cast<unsigned char>(bytes[i])) &&
        std::isxdigit(static_cast<unsigned char>(bytes[i + 1]))) {
      out.push_back(static_cast<char>(digit(bytes[i]) * 16 + digit(bytes[i + 1])));
      ++i;
    }
  }
  return out.size();
}

// What one launcher run does: several settings read through one registry.
std::size_t ReadSettings(const std::string& path) {
  kv::RegFileRegistry registry(path);
  kv::CommonRegistry settings(registry);
  std::size_t total = 0;
  for (const char* name : {"AppPath", "AutoUpdate", "Blob", "Missing", "AppPath"}) {
    total += settings.GetAppSetting("General", name, "").size();
  }
  return total;
}

template <typename F>
double BestSeconds(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    volatile std::size_t keep = f();
    (void)keep;
    best = std::min(best, SecondsSince(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const long max_lines = argc > 1 ? std::atol(argv[1]) : 300000;
  kv::TempFolder folder;
  std::printf("%10s %10s %14s %14s %8s\n", "lines", "file KB", "yardstick ms", "reader ms",
              "ratio");
  double first_ratio = 0;
  double last_ratio = 0;
  for (long lines : {max_lines / 10, max_lines / 3, max_lines}) {
    const std::string text = SettingsFile(lines);
    const std::string path = folder.Write("registry.reg", text);
    const double yardstick = BestSeconds(3, [&] { return ReadAndDecode(path); });
    const double reader = BestSeconds(3, [&] { return ReadSettings(path); });
    const double ratio = reader / yardstick;
    if (first_ratio == 0) first_ratio = ratio;
    last_ratio = ratio;
    std::printf("%10ld %10zu %14.1f %14.1f %8.2f\n", lines, text.size() / 1024, yardstick * 1e3,
                reader * 1e3, ratio);
  }
  std::printf("growth of the ratio from the smallest to the largest file: %.2f "
              "(about 1 when the reader is linear)\n",
              last_ratio / first_ratio);
  return 0;
}
