#ifndef KV_TOOLS_KVPUBLISH_DELTA_H_
#define KV_TOOLS_KVPUBLISH_DELTA_H_

#include <string>
#include <vector>

namespace kv {

// The tool's delta commands; each takes the arguments after its name and
// returns the tool's exit status (0 good, 1 a bad delta, 2 a usage error;
// file errors are raised).
//   delta [--release <n>] <old-package.upd> <new-file> <target-name>
//         <private-key.pem> <delta-out>
//   verify <delta> <target-name> <public-key.pem> [<installed-file> [<apply-to>]]
int DeltaCommand(std::vector<std::string> arguments);
int VerifyDeltaCommand(const std::vector<std::string>& arguments);

// True when `verify` was given a delta rather than a full package.
bool VerifiesADelta(const std::vector<std::string>& arguments);

}  // namespace kv

#endif  // KV_TOOLS_KVPUBLISH_DELTA_H_
