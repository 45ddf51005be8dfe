#ifndef KV_SAMPLE_ARGS_FILE_H_
#define KV_SAMPLE_ARGS_FILE_H_

#include <string>
#include <vector>

namespace kv {

// The file the sample client records its arguments in: KV32_ARGS_FILE when
// set, else "kv32-args.txt" beside the program.
std::string ArgsFilePath();

// Writes each argument followed by one NUL byte (no arguments: an empty
// file), byte for byte, so any argument text survives. The file appears
// complete or not at all. False when it could not be written.
bool WriteArgsFile(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace kv

#endif  // KV_SAMPLE_ARGS_FILE_H_
