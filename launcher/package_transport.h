#ifndef KV_LAUNCHER_PACKAGE_TRANSPORT_H_
#define KV_LAUNCHER_PACKAGE_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

// How one of a transport's transfers ended.
enum class TransferEnd {
  kWhole,            // the server's whole file arrived (or the whole look)
  kFailed,           // it did not; what arrived stays
  kResumeRefused,    // cannot continue here: nothing written, fetch it whole
  kTooLong,          // more than the transfer limit; the file holds no more
  kLocalWriteFailed, // the local file could not be written
  kTooSlow,          // below the rate floor for a whole window
  kCancelled,        // the user asked to stop
};

// The road packages travel from the server to the download file. The
// installer proves, bounds and installs what arrives the same way
// whichever road it came by; a transport shows the transfer's progress
// and carries out a cancel request itself.
class PackageTransport {
 public:
  virtual ~PackageTransport() = default;
  // Readies the road for one package; false when it cannot be used, after
  // the user was told why.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // The server's size of the file `remote` names; -1 when unknown.
  virtual std::int64_t RemoteSize(const std::string& remote) = 0;
  // The file's first `count` bytes (all of it when shorter), with no
  // progress shown: kWhole when they arrived.
  virtual TransferEnd ReadStart(const std::string& remote, std::size_t count,
                                std::string& bytes) = 0;
  // The most bytes the download file may hold when a transfer ends;
  // negative: no limit.
  virtual void SetTransferLimit(std::int64_t max_bytes) = 0;
  // Copies the whole file into `download`, created or replaced.
  virtual TransferEnd Get(const std::string& download, const std::string& remote) = 0;
  // Appends the file's bytes from `offset` to `download`, which holds its
  // first `offset` bytes.
  virtual TransferEnd Resume(const std::string& download, const std::string& remote,
                             std::int64_t offset) = 0;
};

}  // namespace kv

#endif  // KV_LAUNCHER_PACKAGE_TRANSPORT_H_
