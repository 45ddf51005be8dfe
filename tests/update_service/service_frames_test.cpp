/*
 * Checks the frame codec of the update service: FrameBytes writes a typed frame, ReadFrame reads
 * one back from a pipe and gives nothing for a cut, unknown or oversize frame, and each payload
 * writer has a parser that accepts only its exact output. ScriptedPipe plays the bytes and reports
 * how many were left unread, which shows where a reader stopped.
 */
#include "update_service/service_frames.h"

#include <gtest/gtest.h>

#include "support/memory_pipe.h"

namespace kv {
namespace {

TEST(ServiceFramesTest, FramesReadBackWhateverPiecesThePipeDeliversThemIn) {
  const std::string payload(kMaxFramePayload, 'x');
  // The first payload is exactly kMaxFramePayload bytes, the largest accepted, and the second is
  // empty; the pipe is scripted to hand them over in pieces, so ReadFrame must gather each frame
  // across reads.
  ScriptedPipe pipe(FrameBytes(FrameType::kData, payload) + FrameBytes(FrameType::kStep, ""), 3);
  const auto first = ReadFrame(pipe);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, FrameType::kData);
  EXPECT_EQ(first->payload, payload);
  const auto second = ReadFrame(pipe);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->type, FrameType::kStep);
  EXPECT_EQ(second->payload, "");
  // With both frames read the stream is empty, so a third read gives nothing.
  EXPECT_FALSE(ReadFrame(pipe));
}

TEST(ServiceFramesTest, BrokenFramesAreNothingAndAnOversizeLengthIsNeverRead) {
  const std::string whole = FrameBytes(FrameType::kData, "abcdef");
  struct Case {
    const char* what;
    std::string bytes;
    // Bytes still unread when ReadFrame gives up: a bad type or length is caught from the 5-byte
    // head of type and length, so the 6-byte payload or the bytes after stay unread, while a cut
    // frame has consumed everything.
    std::size_t left_unread;
  };
  const Case cases[] = {
      {"empty stream", "", 0},
      {"cut head", whole.substr(0, 3), 0},
      {"cut payload", whole.substr(0, whole.size() - 1), 0},
      {"unknown type 0", std::string(1, '\0') + whole.substr(1), 6},
      {"unknown type 5", std::string(1, '\5') + whole.substr(1), 6},
      // One byte past the bound, followed by plenty of bytes it would take.
      {"length past the bound", std::string("\2\0\1\0\1", 5) + std::string(100, 'y'), 100},
      {"length of 4 GiB - 1", std::string("\2\xff\xff\xff\xff", 5) + "zz", 2},
  };
  for (const Case& c : cases) {
    ScriptedPipe pipe(c.bytes);
    EXPECT_FALSE(ReadFrame(pipe)) << c.what;
    EXPECT_EQ(pipe.Unread(), c.left_unread) << c.what;
  }
}

TEST(ServiceFramesTest, RequestsParseOnlyExactlyAsWritten) {
  const InstallRequest request{"kv32.exe", "c:\\program files\\korvandel\\kv32.exe",
                               0x0102030405060708ULL};
  const std::string payload = RequestPayload(request);
  EXPECT_EQ(ParseRequest(payload), request);
  EXPECT_FALSE(ParseRequest(payload.substr(0, payload.size() - 1)));
  EXPECT_FALSE(ParseRequest(payload + "x"));
  EXPECT_FALSE(ParseRequest(""));
  // A name whose stated length runs past the payload.
  EXPECT_FALSE(ParseRequest(std::string("\0\x40", 2) + "kv32.exe"));
  // Texts are bounded whatever the frame could carry.
  EXPECT_FALSE(ParseRequest(RequestPayload({std::string(1025, 'a'), "p", 1})));
  // 1024 characters is the longest name accepted; 1025 is refused.
  EXPECT_TRUE(ParseRequest(RequestPayload({std::string(1024, 'a'), "p", 1})));
}

TEST(ServiceFramesTest, ARequestSaysWhetherItIsAPackageOrADeltaAndOtherKindsAreNothing) {
  const InstallRequest delta{"kv32.exe", "c:\\k\\kv32.exe", 77, PackageKind::kDelta};
  const std::string payload = RequestPayload(delta);
  EXPECT_EQ(ParseRequest(payload), delta);
  // The kind is the byte before the request's last 8, which hold the package length; kDelta is
  // written as 2.
  const std::size_t kind_at = payload.size() - 9;
  EXPECT_EQ(payload[kind_at], '\2');
  for (const char kind : {'\0', '\3', '\xff'}) {
    std::string other = payload;
    other[kind_at] = kind;
    EXPECT_FALSE(ParseRequest(other)) << static_cast<int>(kind);
  }
  // A request as written before there were kinds: the length right after
  // the path.
  std::string kindless = payload;
  kindless.erase(kind_at, 1);
  EXPECT_FALSE(ParseRequest(kindless));
}

TEST(ServiceFramesTest, StepsAndOutcomesRoundTripAndUnknownCodesAreNothing) {
  for (const ServiceStep step : {ServiceStep::kUnpacking, ServiceStep::kReplaced}) {
    EXPECT_EQ(ParseStep(StepPayload(step)), step);
  }
  EXPECT_FALSE(ParseStep(std::string(1, '\3')));
  EXPECT_FALSE(ParseStep(""));
  const auto failed = ParseOutcome(OutcomePayload({ServiceOutcome::kFailed, 61}));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->outcome, ServiceOutcome::kFailed);
  EXPECT_EQ(failed->error_number, 61);
  const auto negative = ParseOutcome(OutcomePayload({ServiceOutcome::kFailed, -5}));
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->error_number, -5);
  // An outcome payload is a code byte and a 4-byte error number: code 6 is unknown, and 4 bytes
  // are too short.
  EXPECT_FALSE(ParseOutcome(std::string("\6\0\0\0\0", 5)));
  EXPECT_FALSE(ParseOutcome(std::string("\1\0\0\0", 4)));
}

}  // namespace
}  // namespace kv
