/*
 * Turns the service's messages into length-prefixed frames and back. FrameBytes and WriteFrame put
 * a type byte and a four-byte big-endian length before the payload. ReadFrame reads exactly the
 * five head bytes, checks the type and the bound, then reads exactly the payload. The payload
 * encoders and parsers work inside frames, and each parser checks exact sizes and value ranges,
 * returning nothing otherwise. The local helpers PutBigEndian, GetBigEndian and TakeText do all
 * the number and text encoding, so every multi-byte number on the wire is big-endian.
 */
#include "update_service/service_frames.h"

namespace kv {
namespace {

// The head is one type byte plus four length bytes, so a kData frame of 3 bytes is sent as 02 00
// 00 00 03 and then the payload.
constexpr std::size_t kFrameHead = 5;
constexpr std::size_t kMaxRequestText = 1024;

// Appends the low `bytes` bytes of value, most significant first, and drops any higher bytes:
// 0x0102 with bytes 2 uses shifts 8 then 0, giving 0x01 then 0x02.
void PutBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xff));
  }
}

// The caller must make sure `in` holds at least `bytes` bytes. Each byte is taken as unsigned, so
// 0xff adds 255 and not a negative value.
std::uint64_t GetBigEndian(std::string_view in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

// Loops because one Read may return fewer bytes than asked. A zero return (the stream ended) or a
// count past the request gives false, and the buffer may then be partly filled.
bool ReadExactly(PipeStream& pipe, char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t got = pipe.Read(data, size);
    if (got == 0 || got > size) return false;
    data += got;
    size -= got;
  }
  return true;
}

// Relies on the FrameType values running without gaps from kRequest to kOutcome.
bool KnownType(std::uint8_t type) {
  return type >= static_cast<std::uint8_t>(FrameType::kRequest) &&
         type <= static_cast<std::uint8_t>(FrameType::kOutcome);
}

// Takes a text of two bytes of length from the front of `in`.
std::optional<std::string> TakeText(std::string_view& in) {
  if (in.size() < 2) return std::nullopt;
  const std::size_t size = GetBigEndian(in, 2);
  // The 1024 bound is enforced only when parsing. Checking against 2 + size keeps substr and
  // remove_prefix inside the view: bytes 00 03 'a' 'b' 'c' yield "abc" and leave the view just
  // past them.
  if (size > kMaxRequestText || in.size() < 2 + size) return std::nullopt;
  std::string text(in.substr(2, size));
  in.remove_prefix(2 + size);
  return text;
}

}  // namespace

std::string FrameBytes(FrameType type, std::string_view payload) {
  std::string out;
  out.reserve(kFrameHead + payload.size());
  out.push_back(static_cast<char>(type));
  PutBigEndian(out, payload.size(), 4);
  out.append(payload);
  return out;
}

bool WriteFrame(PipeStream& pipe, FrameType type, std::string_view payload) {
  const std::string bytes = FrameBytes(type, payload);
  return pipe.Write(bytes.data(), bytes.size());
}

std::optional<Frame> ReadFrame(PipeStream& pipe) {
  char head[kFrameHead];
  if (!ReadExactly(pipe, head, kFrameHead)) return std::nullopt;
  const auto type = static_cast<std::uint8_t>(head[0]);
  const std::size_t size = GetBigEndian(std::string_view(head + 1, 4), 4);
  // A length past the bound is refused before a byte of it is read, so a
  // peer cannot make the other side hold more than one frame's worth.
  if (!KnownType(type) || size > kMaxFramePayload) return std::nullopt;
  // The buffer is sized from a length already held to kMaxFramePayload, so no larger allocation
  // can be forced.
  Frame frame{static_cast<FrameType>(type), std::string(size, '\0')};
  // A zero-length frame needs no read and comes back with an empty payload.
  if (size > 0 && !ReadExactly(pipe, frame.payload.data(), size)) return std::nullopt;
  return frame;
}

// Layout: two-byte name length, name, two-byte path length, path, kind byte, eight-byte package
// length.
std::string RequestPayload(const InstallRequest& request) {
  std::string out;
  PutBigEndian(out, request.target_name.size(), 2);
  out += request.target_name;
  PutBigEndian(out, request.target_path.size(), 2);
  out += request.target_path;
  out.push_back(static_cast<char>(request.kind));
  PutBigEndian(out, request.package_length, 8);
  return out;
}

std::optional<InstallRequest> ParseRequest(std::string_view payload) {
  InstallRequest request;
  std::optional<std::string> name = TakeText(payload);
  if (!name) return std::nullopt;
  std::optional<std::string> path = TakeText(payload);
  // After both texts exactly nine bytes must remain, the kind byte and eight length bytes. Name
  // "ab" and path "c" therefore make a 16-byte payload.
  if (!path || payload.size() != 9) return std::nullopt;
  const auto kind = static_cast<std::uint8_t>(payload[0]);
  if (kind != static_cast<std::uint8_t>(PackageKind::kFull) &&
      kind != static_cast<std::uint8_t>(PackageKind::kDelta)) {
    return std::nullopt;
  }
  request.target_name = std::move(*name);
  request.target_path = std::move(*path);
  request.kind = static_cast<PackageKind>(kind);
  request.package_length = GetBigEndian(payload.substr(1), 8);
  return request;
}

std::string StepPayload(ServiceStep step) { return std::string(1, static_cast<char>(step)); }

std::optional<ServiceStep> ParseStep(std::string_view payload) {
  if (payload.size() != 1) return std::nullopt;
  const auto code = static_cast<std::uint8_t>(payload[0]);
  // Only the two ServiceStep codes are accepted.
  if (code < 1 || code > 2) return std::nullopt;
  return static_cast<ServiceStep>(code);
}

std::string OutcomePayload(const OutcomeReport& report) {
  std::string out(1, static_cast<char>(report.outcome));
  // The signed error number travels as its 32-bit pattern and ParseOutcome casts it back, so -5
  // goes out as ff ff ff fb and comes back as -5.
  PutBigEndian(out, static_cast<std::uint32_t>(report.error_number), 4);
  return out;
}

std::optional<OutcomeReport> ParseOutcome(std::string_view payload) {
  if (payload.size() != 5) return std::nullopt;
  const auto code = static_cast<std::uint8_t>(payload[0]);
  if (code < 1 || code > 5) return std::nullopt;
  return OutcomeReport{static_cast<ServiceOutcome>(code),
                       static_cast<std::int32_t>(GetBigEndian(payload.substr(1), 4))};
}

}  // namespace kv
