#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace plat {
namespace {

TEST(Codepage, OemNamesBecomeUtf8) {
  EXPECT_EQ(OemToAnsi("ATUALIZA.TXT"), "ATUALIZA.TXT");
  EXPECT_EQ(OemToAnsi("Vers\xC6o"), "Vers\xC3\xA3o");                  // ã
  EXPECT_EQ(OemToAnsi("\x87\x82\xA0\x90"), "\xC3\xA7\xC3\xA9\xC3\xA1\xC3\x89");  // çéáÉ
  EXPECT_EQ(OemToAnsi("\xC4\xDB"), "\xE2\x94\x80\xE2\x96\x88");        // box drawing kept exactly
}

TEST(Codepage, EveryOemByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string oem(1, static_cast<char>(b));
    EXPECT_EQ(AnsiToOem(OemToAnsi(oem)), oem) << "byte " << b;
  }
}

TEST(Codepage, TextWithoutAnOemCharacterBecomesQuestionMarks) {
  EXPECT_EQ(AnsiToOem("Vers\xC3\xA3o"), "Vers\xC6o");
  EXPECT_EQ(AnsiToOem("\xE2\x82\xAC"), "?");          // euro sign: not in the code page
  EXPECT_EQ(AnsiToOem("a\xFF" "b"), "a?b");             // not UTF-8
  EXPECT_EQ(AnsiToOem("\xC3"), "?");                  // cut short
  EXPECT_EQ(AnsiToOem("\xC0\x80"), "??");             // overlong
  EXPECT_EQ(AnsiToOem("\xED\xA0\x80" "x"), "???x");     // surrogate
}

}  // namespace
}  // namespace plat
