/*
 * Decides whether a cut-short download may continue, by comparing the local front with the
 * server's proven front over the shorter of the two. For example, with a local length of 300 and a
 * front length of 1024, 300 bytes are compared, and if they match the offset is 300.
 */
#include "launcher/package_resume.h"

#include <algorithm>

namespace kv {

std::int64_t ResumeOffset(const PartialDownload& download) {
  if (download.server_front_length == 0 || download.server_size < 0) return 0;
  if (download.local_length <= 0 || download.local_length >= download.server_size) return 0;
  if (download.server_first_bytes.size() < download.server_front_length) return 0;
  const std::size_t compared = static_cast<std::size_t>(
      std::min<std::int64_t>(download.local_length,
                             static_cast<std::int64_t>(download.server_front_length)));
  if (download.local_first_bytes.size() < compared) return 0;
  if (download.local_first_bytes.substr(0, compared) !=
      download.server_first_bytes.substr(0, compared)) {
    return 0;
  }
  return download.local_length;
}

}  // namespace kv
