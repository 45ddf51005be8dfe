/*
 * Tests the FTP client's pure reply parsers against tables of accepted and rejected text. The
 * cases cover which reply line closes a multi-line reply, and the ports taken from extended and
 * classic passive replies. They also cover which command arguments are refused and which SIZE
 * replies give a byte count. Every parser returns an optional, so an empty result marks text it
 * rejects.
 */
#include "platform/winsock_ftp/ftp_reply.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// A closing line is three digits followed by a blank or by nothing. A hyphen after the code marks
// a continuation line. A leading blank, a two-digit code or a letter among the first three
// characters gives no code.
TEST(FinalReplyCode, OnlyALineWithCodeAndBlankOrCodeAloneClosesAReply) {
  EXPECT_EQ(FinalReplyCode("213 700000"), 213);
  EXPECT_EQ(FinalReplyCode("226"), 226);
  EXPECT_FALSE(FinalReplyCode("211-Features:"));
  EXPECT_FALSE(FinalReplyCode(" 211 End"));
  EXPECT_FALSE(FinalReplyCode("21 x"));
  EXPECT_FALSE(FinalReplyCode("2a1 x"));
  EXPECT_FALSE(FinalReplyCode(""));
}

// port is nullopt in each case where the text must be rejected.
struct PortCase {
  const char* text;
  std::optional<std::uint16_t> port;
};

class ExtendedPassive : public ::testing::TestWithParam<PortCase> {};
TEST_P(ExtendedPassive, TakesThePortBetweenTheDelimiters) {
  EXPECT_EQ(ExtendedPassivePort(GetParam().text), GetParam().port);
}
// The delimiter is whichever character comes after the opening parenthesis, so "!" works as well
// as "|". A port of 0, 65536 or a non-number gives nothing. So do two delimiters instead of three,
// or a field between them.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtendedPassive,
    ::testing::Values(PortCase{"Entering Extended Passive Mode (|||6446|)", 6446},
                      PortCase{"Entering Extended Passive Mode (!!!21!)", 21},
                      PortCase{"(|||0|)", std::nullopt}, PortCase{"(|||65536|)", std::nullopt},
                      PortCase{"(|||x|)", std::nullopt}, PortCase{"(||6446|)", std::nullopt},
                      PortCase{"(|1|6446|)", std::nullopt}, PortCase{"no port", std::nullopt}));

class Passive : public ::testing::TestWithParam<PortCase> {};
TEST_P(Passive, TakesOnlyThePortOfTheSixNumbers) {
  EXPECT_EQ(PassivePort(GetParam().text), GetParam().port);
}
// The port is the fifth number times 256 plus the sixth, so 25,46 gives 6446. Parentheses are
// optional. A field above 255, only five numbers, a zero port or a non-number is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Passive,
    ::testing::Values(PortCase{"Entering Passive Mode (127,0,0,1,25,46)", 25 * 256 + 46},
                      PortCase{"Entering Passive Mode 10,1,2,3,0,21", 21},
                      PortCase{"(127,0,0,1,256,1)", std::nullopt},
                      PortCase{"(127,0,0,1,25)", std::nullopt},
                      PortCase{"(127,0,0,1,0,0)", std::nullopt},
                      PortCase{"(127,0,0,1,25,x)", std::nullopt}));

// CR LF, a bare LF or an embedded NUL could end the command line early and is refused, while
// blanks are kept.
TEST(IsSafeArgument, RefusesWhatWouldStartAnotherCommand) {
  EXPECT_TRUE(IsSafeArgument("/207033/html/upd/kv32.upd"));
  EXPECT_TRUE(IsSafeArgument("pass word with blanks"));
  EXPECT_FALSE(IsSafeArgument("x\r\nDELE kv32.upd"));
  EXPECT_FALSE(IsSafeArgument("x\nDELE kv32.upd"));
  EXPECT_FALSE(IsSafeArgument(std::string_view("x\0y", 3)));
}

// Only plain digits count, so a sign, trailing words or empty text give no size.
TEST(SizeFromReply, TakesOnlyAWholeNumber) {
  EXPECT_EQ(SizeFromReply("700000"), 700000);
  EXPECT_EQ(SizeFromReply("0"), 0);
  EXPECT_FALSE(SizeFromReply("-1"));
  EXPECT_FALSE(SizeFromReply("12 bytes"));
  EXPECT_FALSE(SizeFromReply(""));
}

}  // namespace
}  // namespace kv
