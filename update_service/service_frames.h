#ifndef KV_UPDATE_SERVICE_SERVICE_FRAMES_H_
#define KV_UPDATE_SERVICE_SERVICE_FRAMES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/update_pipe.h"

namespace kv {

// What travels between the launcher and the update service is a series of
// frames: one type byte, the payload's length as four bytes big-endian,
// then the payload. Every length is explicit and bounded, so neither side
// ever reads more than it agreed to.
enum class FrameType : std::uint8_t {
  kRequest = 1,  // launcher: what to install (InstallRequest)
  kData = 2,     // launcher: the next bytes of the package
  kStep = 3,     // service: a step it has reached (ServiceStep)
  kOutcome = 4,  // service: how the request ended (ServiceOutcome); the last frame
};

// The most payload bytes one frame may carry.
inline constexpr std::size_t kMaxFramePayload = 64 * 1024;
// The largest package the service takes: far above any client program, far
// below what could fill the system disk.
inline constexpr std::uint64_t kMaxServicePackageSize = 512ULL * 1024 * 1024;

struct Frame {
  FrameType type;
  std::string payload;
};

std::string FrameBytes(FrameType type, std::string_view payload);

// Writes one frame; false when the other end is gone.
bool WriteFrame(PipeStream& pipe, FrameType type, std::string_view payload);

// Reads one whole frame. Nothing when the stream ends or breaks before the
// frame is whole, the type is unknown or the length passes
// kMaxFramePayload (the payload is then never read).
std::optional<Frame> ReadFrame(PipeStream& pipe);

// What the bytes of a request are: a whole package, or a delta from the
// installed release.
enum class PackageKind : std::uint8_t {
  kFull = 1,
  kDelta = 2,
};

// The first frame of a connection: the package of `target_name`, meant
// for the file `target_path`, of `package_length` bytes to follow in data
// frames.
struct InstallRequest {
  std::string target_name;
  std::string target_path;
  std::uint64_t package_length = 0;
  PackageKind kind = PackageKind::kFull;

  bool operator==(const InstallRequest&) const = default;
};

std::string RequestPayload(const InstallRequest& request);
// Nothing unless the payload is exactly a request as RequestPayload writes
// it (each text two bytes of length and at most 1024 bytes, then the kind
// as one byte, then eight bytes of length). A request without a kind or of
// an unknown kind is nothing.
std::optional<InstallRequest> ParseRequest(std::string_view payload);

enum class ServiceStep : std::uint8_t {
  kUnpacking = 1,  // the package is proven and whole; unpacking begins
  kReplaced = 2,   // the target and the kept copy have been replaced
};

enum class ServiceOutcome : std::uint8_t {
  kInstalled = 1,
  kRefused = 2,     // not the publisher's, not newer, not for this target, too long
  kBadRequest = 3,  // the frames broke the protocol, or named a folder not served
  kBusy = 4,        // another request is being served
  kFailed = 5,      // an error of the machine; its number travels along
};

struct OutcomeReport {
  ServiceOutcome outcome;
  std::int32_t error_number = 0;  // for kFailed
};

std::string StepPayload(ServiceStep step);
std::optional<ServiceStep> ParseStep(std::string_view payload);
std::string OutcomePayload(const OutcomeReport& report);
std::optional<OutcomeReport> ParseOutcome(std::string_view payload);

}  // namespace kv

#endif  // KV_UPDATE_SERVICE_SERVICE_FRAMES_H_
