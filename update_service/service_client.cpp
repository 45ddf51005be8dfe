#include "update_service/service_client.h"

#include <memory>
#include <vector>

#include "common/run_time_error.h"

namespace kv {
namespace {

using Kind = HandOverResult::Kind;

// Sends the package's bytes; false when the service stopped listening (it
// may have refused the package from its front already).
bool SendPackage(PipeStream& pipe, InputFile& in, std::uint64_t length) {
  std::vector<char> chunk(kMaxFramePayload);
  std::uint64_t sent = 0;
  while (sent < length) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - sent));
    const std::size_t got = in.Read(chunk.data(), want);
    // A file that shrank under us cannot make up the length announced.
    if (got == 0) Raise(kErrInputPastEnd);
    if (!WriteFrame(pipe, FrameType::kData, std::string_view(chunk.data(), got))) return false;
    sent += got;
  }
  return true;
}

}  // namespace

HandOverResult HandPackageToService(PipeStream& pipe, FileSystem& files,
                                    const std::string& package_path,
                                    const std::string& target_name,
                                    const std::string& target_path, PackageKind kind,
                                    const std::function<void(ServiceStep)>& on_step) {
  const std::optional<std::int64_t> length = files.FileLength(package_path);
  if (!length) Raise(kErrFileNotFound);
  const auto in = files.OpenForRead(package_path);
  const InstallRequest request{target_name, target_path, static_cast<std::uint64_t>(*length),
                               kind};
  if (WriteFrame(pipe, FrameType::kRequest, RequestPayload(request))) {
    SendPackage(pipe, *in, request.package_length);
  }
  // The outcome is read even when sending stopped early: the service
  // answers a refusal before the rest of the package.
  for (;;) {
    const std::optional<Frame> frame = ReadFrame(pipe);
    if (!frame) return {Kind::kNoAnswer};
    if (frame->type == FrameType::kStep) {
      if (const auto step = ParseStep(frame->payload)) on_step(*step);
      continue;
    }
    const std::optional<OutcomeReport> report =
        frame->type == FrameType::kOutcome ? ParseOutcome(frame->payload) : std::nullopt;
    if (!report) return {Kind::kNoAnswer};
    switch (report->outcome) {
      case ServiceOutcome::kInstalled:
        return {Kind::kInstalled};
      case ServiceOutcome::kRefused:
        return {Kind::kRefused};
      case ServiceOutcome::kBadRequest:
      case ServiceOutcome::kBusy:
        return {Kind::kRejected};
      case ServiceOutcome::kFailed:
        return {Kind::kFailed, report->error_number};
    }
    return {Kind::kNoAnswer};
  }
}

}  // namespace kv
