/*
 * Checks the standalone helpers that read FTP replies, with no server involved. They map socket
 * error numbers to texts, find the byte count in a transfer reply, accept a SIZE reply, sort reply
 * codes into classes, and take the port from a PASV reply. They also tell where a multi-line reply
 * opens and closes, read a line's leading code and split delimited fields. Each test is a table of
 * inputs with their expected result.
 */
#include <gtest/gtest.h>

#include "net/ftp_reply.h"
#include "net/ftp_reply_codes.h"
#include "net/sock_errors.h"
#include "platform/exception.h"

namespace net {
namespace {

// A known number becomes "number:text". An unknown one, 0 included, falls back to "Unknown Error
// No. N".
TEST(SocketErrorMessage, NamesTheNumberAndItsText) {
  EXPECT_EQ(SocketErrorMessage(10054), "10054:Connection reset by peer");
  EXPECT_EQ(SocketErrorMessage(10061), "10061:Connection refused");
  EXPECT_EQ(SocketErrorMessage(11001), "11001:Host not found");
  EXPECT_EQ(SocketErrorMessage(10004), "10004:Interrupted system call");
  EXPECT_EQ(SocketErrorMessage(12345), "Unknown Error No. 12345");
  EXPECT_EQ(SocketErrorMessage(0), "Unknown Error No. 0");
}

// A parenthesised count wins over "bytes" inside a file name. Without one, the nearest number
// before "byte" is taken, even the reply code: 150 for "bytes.zip". "5 kbytes" gives 5, unscaled.
// With no "byte", or with the number only after it, the result is 0. 3000000000 needs the 64-bit
// result.
TEST(ParseByteCount, ReadsTheAnnouncedSize) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"150 Opening BINARY mode data connection for report.zip (123456 bytes).\r\n", 123456},
      {"150 Opening BINARY mode data connection for x.zip (524288 bytes).", 524288},
      {"150 Opening data connection for bytes.zip (1234 bytes)\r\n", 1234},  // the group wins over the name
      {"150 Opening data connection for bytes.zip\r\n", 150},                // nearest number before "byte"
      {"150 Opening BINARY mode data connection (3000000000 Bytes)", 3000000000LL},
      {"150 5 kbytes to download\r\n", 5},
      {"150 Opening BINARY mode data connection for x.zip\r\n", 0},
      {"125 Data connection already open; transfer starting.\r\n", 0},
      {"bytes first 150\r\n", 0},
      {"", 0},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(ParseByteCount(line), expected) << line;
}

// Only code 213 followed by a bare number passes. A trailing word or an empty number gives
// nullopt, while 0 is a valid size.
TEST(ParseSizeReply, AcceptsOnlyA213WithANumber) {
  EXPECT_EQ(ParseSizeReply("213 1048576\r\n"), 1048576);
  EXPECT_EQ(ParseSizeReply("213 0\r\n"), 0);
  EXPECT_EQ(ParseSizeReply("550 Could not get file size.\r\n"), std::nullopt);
  EXPECT_EQ(ParseSizeReply("213 12 bytes\r\n"), std::nullopt);
  EXPECT_EQ(ParseSizeReply("213 \r\n"), std::nullopt);
  EXPECT_EQ(ParseSizeReply("500 SIZE not understood\r\n"), std::nullopt);
}

// The edges of each class, the odd ones included: a login passes a 400,
// PORT, RETR and QUIT pass a 300, PASV leaves a 4yz to the port parser.
TEST(ReplyClasses, DrawTheirEdgesWhereServersExpectThem) {
  struct Case {
    std::int32_t code;
    bool negative, loginFailure, refusal, passiveRefusal;
  };
  // Two examples of the edges: 331 and 399 count as refusals without being negative, and 600 is
  // not negative yet counts as a passive refusal.
  const Case cases[] = {
      {0, false, false, false, false},     {150, false, false, false, false}, {300, false, false, false, false},
      {331, false, false, true, false},    {399, false, false, true, false},  {400, true, false, true, false},
      {401, true, true, true, false},      {425, true, true, true, false},    {499, true, true, true, false},
      {500, true, true, true, true},       {599, true, true, true, true},     {600, false, false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNegativeReply(c.code), c.negative) << c.code;
    EXPECT_EQ(IsLoginFailure(c.code), c.loginFailure) << c.code;
    EXPECT_EQ(IsRefusal(c.code), c.refusal) << c.code;
    EXPECT_EQ(IsPassiveRefusal(c.code), c.passiveRefusal) << c.code;
  }
}

// The port is the last two of six numbers, p1*256+p2: 19*256+137 = 5001. Parentheses and spaces
// are optional. In "Passive 2 go" the stray 2 is not one of the six, so 1,2 gives 258.
TEST(ParsePassivePort, ScansForSixNumbers) {
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"227 Entering Passive Mode (10,0,0,1,19,137)\r\n", 5001},
      {"227 Entering Passive Mode (127,0,0,1,195,80).\r\n", 195 * 256 + 80},
      {"227 Entering Passive Mode 127,0,0,1,4,1\r\n", 1025},
      {"227 =127,0,0,1,0,21\r\n", 21},
      {"227 Passive 2 go (192, 168, 0, 5, 1, 2)\r\n", 258},
  };
  for (const auto& [line, port] : cases) EXPECT_EQ(ParsePassivePort(line), port) << line;
}

// Each of these fails with EConvertError: five numbers, a part above 255, port 0, a part too large
// to convert, or an empty line.
TEST(ParsePassivePort, RefusesRepliesWithoutAUsablePort) {
  const char* cases[] = {
      "227 Entering Passive Mode\r\n",
      "227 Entering Passive Mode (127,0,0,1,19)\r\n",
      "227 Entering Passive Mode (127,0,0,1,256,1)\r\n",
      "227 Entering Passive Mode (127,0,0,1,0,0)\r\n",
      "227 Entering Passive Mode (999999999999,0,0,1,1,1)\r\n",
      "",
  };
  for (const char* line : cases) EXPECT_THROW(ParsePassivePort(line), plat::EConvertError) << line;
}

// A reply opens at three digits and '-' at the line's start. It closes only at the same code
// followed by a space or the line end; "220-more", another code, a leading blank or plain text
// keep it open.
TEST(MultilineReply, FollowsRfc959) {
  EXPECT_TRUE(OpensMultilineReply("220-Welcome\r\n"));
  EXPECT_FALSE(OpensMultilineReply("220 Welcome\r\n"));
  EXPECT_FALSE(OpensMultilineReply(" 220-x\r\n"));
  EXPECT_FALSE(OpensMultilineReply("22-\r\n"));
  EXPECT_TRUE(ClosesMultilineReply("220-Welcome\r\n", "220 Ready\r\n"));
  EXPECT_TRUE(ClosesMultilineReply("220-Welcome\r\n", "220\r\n"));
  EXPECT_FALSE(ClosesMultilineReply("220-Welcome\r\n", "220-more\r\n"));
  EXPECT_FALSE(ClosesMultilineReply("220-Welcome\r\n", "230 other code\r\n"));
  EXPECT_FALSE(ClosesMultilineReply("220-Welcome\r\n", " 220 led by a blank\r\n"));
  EXPECT_FALSE(ClosesMultilineReply("220-Welcome\r\n", "plain text\r\n"));
}

// LeadingNumber reads at most ten digits, so "12345678901" gives 1234567890, and "9999999999"
// overflows 32 bits and gives 0. HasReplyCode wants exactly three digits followed by a space, '-'
// or the line end, and it rejects 699.
TEST(ReplyLines, CodeAndShape) {
  EXPECT_EQ(LeadingNumber("331 Password required\r\n"), 331);
  EXPECT_EQ(LeadingNumber("abc\r\n"), 0);
  EXPECT_EQ(LeadingNumber("220-Welcome\r\n"), 220);
  EXPECT_EQ(LeadingNumber("12345678901 x"), 1234567890);  // ten digits at most
  EXPECT_EQ(LeadingNumber("9999999999"), 0);              // not a 32-bit integer
  EXPECT_TRUE(HasReplyCode("230 ok\r\n"));
  EXPECT_TRUE(HasReplyCode("230-ok\r\n"));
  EXPECT_TRUE(HasReplyCode("230\r\n"));
  EXPECT_FALSE(HasReplyCode("garbage\r\n"));
  EXPECT_FALSE(HasReplyCode("2300 x\r\n"));
  EXPECT_FALSE(HasReplyCode("699 x\r\n"));
}

// Fields count from 1. A position past the end, an empty field or an empty input gives "".
TEST(NthField, SplitsAtTheDelimiter) {
  EXPECT_EQ(NthField("a,b,c", ',', 1), "a");
  EXPECT_EQ(NthField("a,b,c", ',', 3), "c");
  EXPECT_EQ(NthField("a,b,c", ',', 4), "");
  EXPECT_EQ(NthField("", ',', 1), "");
  EXPECT_EQ(NthField("a,,c", ',', 2), "");
}

}  // namespace
}  // namespace net
