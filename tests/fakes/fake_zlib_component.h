/*
 * Each setter stores its argument in a public field. Decompress records a summary line built from
 * those fields, adds "unpack <output>" to a log shared with other fakes when one is set, and then
 * runs the test's action. A test can read the fields and lines afterwards.
 */
#ifndef KV_TESTS_FAKES_FAKE_ZLIB_COMPONENT_H_
#define KV_TESTS_FAKES_FAKE_ZLIB_COMPONENT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/zlib_component.h"

namespace kv {

// Records its settings and unpacks by running the test's action (nothing
// by default); the action may raise to stand for a failing unpack.
class FakeZlibComponent : public ZlibComponent {
 public:
  void SetInputFile(const std::string& path) override { input = path; }
  void SetOutputFile(const std::string& path) override { output = path; }
  void SetCompressionLevel(std::int32_t value) override { level = value; }
  void SetInputOffset(std::int64_t value) override { offset = value; }
  void SetOutputLimit(std::int64_t value) override { limit = value; }
  void Decompress() override {
    // For input "a", output "b", level 9, offset 100 and limit 500, this records "a -> b level 9
    // from 100 at most 500".
    unpacked.push_back(input + " -> " + output + " level " + std::to_string(level) + " from " +
                       std::to_string(offset) + " at most " + std::to_string(limit));
    // The shared log lets a test check the order of unpacks against events recorded elsewhere.
    if (shared_log != nullptr) shared_log->push_back("unpack " + output);
    if (on_decompress) on_decompress(input, output);
  }

  std::string input, output;
  // Until their setters are called, the level and the limit show as -1 in the recorded line.
  std::int32_t level = -1;
  std::int64_t offset = 0;
  std::int64_t limit = -1;
  std::vector<std::string> unpacked;
  std::function<void(const std::string& in, const std::string& out)> on_decompress;
  std::vector<std::string>* shared_log = nullptr;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_ZLIB_COMPONENT_H_
