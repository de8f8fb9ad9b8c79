/*
 * Tests the character layer. It covers UTF-8 decoding and re-encoding that keeps undecodable
 * bytes, single-byte code page tables, locale-aware comparison and case mapping, and how the
 * user's language and code page follow LC_ALL, LC_COLLATE and LANG.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "environment.h"
#include "platform/ansi_codepage.h"
#include "platform/locale.h"
#include "platform/utf8.h"
#include "support/on_platform.h"

namespace plat {
namespace {

// NextChar returns one character and moves p past the bytes it consumed, and the loop stops at the
// terminating NUL.
std::u32string Decode(const std::string& text) {
  std::u32string out;
  for (const char* p = text.c_str(); *p != '\0';) out += NextChar(p);
  return out;
}

TEST(Utf8, CharactersAndStrayBytesRoundTrip) {
  // The samples mix well-formed text with byte sequences that are not valid UTF-8. All of them
  // must come back byte for byte after decoding and re-encoding.
  const std::string samples[] = {"ação", "你好.txt", "\xF0\x9F\x98\x80", "\xD6\xD0\xCE\xC4", "a\x80z", "\xE4\xBD",
                                 "\xC0\xAF"};
  for (const std::string& text : samples) {
    std::string back;
    for (char32_t c : Decode(text)) AppendChar(back, c);
    EXPECT_EQ(back, text);
  }
  EXPECT_EQ(Decode("ação"), U"ação");
  // A stray byte decodes to kRawByteBase plus its own value. Here 0x80 between two letters becomes
  // kRawByteBase + 0x80.
  EXPECT_EQ(Decode("a\x80z"), (std::u32string{U'a', kRawByteBase + 0x80, U'z'}));
  EXPECT_EQ(Decode("\xC0\xAF").size(), 2u) << "an overlong form is two stray bytes";
}

TEST(AnsiCodePage, WesternAndTurkishPages) {
  EXPECT_EQ(CodePageChar(kCodePageWestern, 0x80), U'€');
  EXPECT_EQ(CodePageChar(kCodePageWestern, 0xDD), U'Ý');
  EXPECT_EQ(CodePageChar(kCodePageTurkish, 0xDD), U'İ');
  EXPECT_EQ(CodePageChar(kCodePageTurkish, 0xFD), U'ı');
  EXPECT_EQ(CodePageChar(kCodePageWestern, 0x81), U'\x81');
  EXPECT_EQ(CodePageChar(kCodePageTurkish, 'A'), U'A');
}

TEST(Locale, OnlyTheSameLetterComparesEqual) {
  // When the third argument is true, case is ignored: a and A compare equal only then.
  EXPECT_EQ(CompareCharsByLocale(U'a', U'A', true), 0);
  EXPECT_EQ(CompareCharsByLocale(U'é', U'É', true), 0);
  EXPECT_NE(CompareCharsByLocale(U'a', U'A', false), 0);
  EXPECT_LT(CompareCharsByLocale(U'a', U'b', true), 0);
  EXPECT_GT(CompareCharsByLocale(U'b', U'a', false), 0);
  EXPECT_NE(CompareCharsByLocale(U'\x01', U'\x02', false), 0);
  EXPECT_NE(CompareCharsByLocale(kRawByteBase + 0x80, kRawByteBase + 0x81, true), 0);
  EXPECT_EQ(UpperCaseChar(U'ç'), U'Ç');
  EXPECT_EQ(LowerCaseChar(U'Ã'), U'ã');
}

struct LocaleCase {
  std::optional<std::string> lcAll, lcCollate, lang;
  const char* language;
  std::uint16_t codePage;
};

// The language decides the zip engine's collation; a Turkish user gets the
// Turkish code page and its dotted and dotless i.
TEST(Locale, LanguageComesFromTheEnvironmentByPosixPrecedence) {
  SKIP_ON_WINDOWS("the user's locale is a setting of the account there, not of the environment");
  // Each row gives LC_ALL, LC_COLLATE and LANG, where nullopt leaves the variable unset, followed
  // by the expected language and code page. LC_ALL wins when set, and an empty LC_ALL falls
  // through to LC_COLLATE. C, POSIX or no variable at all give an empty language and the Western
  // page.
  const LocaleCase cases[] = {
      {std::nullopt, std::nullopt, "pt_BR.UTF-8", "pt", kCodePageWestern},
      {std::nullopt, std::nullopt, "tr_TR.UTF-8", "tr", kCodePageTurkish},
      {std::nullopt, std::nullopt, "de_DE@euro", "de", kCodePageWestern},
      {"tr_TR.UTF-8", "pt_BR", "pt_BR", "tr", kCodePageTurkish},
      {"", "pt_BR", "tr_TR", "pt", kCodePageWestern},
      {std::nullopt, std::nullopt, "C.UTF-8", "", kCodePageWestern},
      {std::nullopt, std::nullopt, "POSIX", "", kCodePageWestern},
      {std::nullopt, std::nullopt, std::nullopt, "", kCodePageWestern},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.lang.value_or("(no LANG)"));
    // The three ScopedEnvironment objects live for one iteration only, so each row starts from its
    // own settings.
    const testing_support::ScopedEnvironment lcAll("LC_ALL", c.lcAll);
    const testing_support::ScopedEnvironment lcCollate("LC_COLLATE", c.lcCollate);
    const testing_support::ScopedEnvironment lang("LANG", c.lang);
    EXPECT_EQ(UserLocaleLanguage(), c.language);
    EXPECT_EQ(UserAnsiCodePage(), c.codePage);
  }
}

}  // namespace
}  // namespace plat
