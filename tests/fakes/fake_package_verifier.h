#ifndef KV_TESTS_FAKES_FAKE_PACKAGE_VERIFIER_H_
#define KV_TESTS_FAKES_FAKE_PACKAGE_VERIFIER_H_

#include <set>
#include <string>
#include <vector>

#include "platform/package_verifier.h"

namespace kv {

// Accepts every package except those whose target name is listed in
// `reject`; records the calls.
class FakePackageVerifier : public PackageVerifier {
 public:
  bool Verify(const std::string& package_file, const std::string& unpacked_file,
              const std::string& target_name) override {
    calls.push_back(package_file + " " + unpacked_file + " " + target_name);
    return reject.count(target_name) == 0;
  }
  std::set<std::string> reject;
  std::vector<std::string> calls;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_PACKAGE_VERIFIER_H_
