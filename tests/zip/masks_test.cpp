/*
 * These tests cover four things: how names are matched against wildcard masks, how per-locale
 * tables pair upper- and lower-case letters, how Windows-style paths split into drive, directory
 * and extension, and how SelectionRules combines a mask, an attribute filter, an exclusion mask
 * and the recursion and stored-path options. Each table test loops over its rows and streams a
 * label into the expectation, so a failure names the row that broke.
 */
#include "zip/masks.h"

#include <gtest/gtest.h>

#include <string>

#include "zip/collation.h"
#include "zip/names.h"
#include "zip/selection.h"

namespace zip {
namespace {

// One row of a mask table: the name to try, the mask, and whether the matcher should report a
// match.
struct MaskCase {
  const char* name;
  const char* mask;
  bool expected;
};

// The rows show these rules. "*.*" also matches names with no dot. "*." matches only names without
// an extension, and a dot in a directory counts as one. Case is ignored, so "*.TXT" matches
// "a.txt". An empty mask matches nothing, while "*" matches the empty name.
TEST(MatchesMask, Table) {
  const MaskCase cases[] = {
      {"README", "*.*", true},
      {"a.b.c", "*.*", true},
      {"dir/sub/x.txt", "*.*", true},
      {"dir", "*.*", true},
      {"README", "*.", true},
      {"dir", "*.", true},
      {"a.txt", "*.", false},
      {"x.", "*.", true},            // the trailing dot is not part of the name
      {"x.", "x", true},
      {"dir.d/readme", "*.", false},  // a dot in a directory counts as an extension
      {"a.txt", "*.TXT", true},
      {"docs/a.txt", "*.txt", true},  // '*' crosses '/'
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abc", "ab**", true},
      {"ab", "ab**", false},          // a star is never tried against an empty rest
      {"ab", "ab*", true},
      {"ab", "", false},
      {"", "*", true},
      {"ação.txt", "A?ÃO.TXT", true},  // '?' is one character, not one byte; case by the locale
      {"\xC7\x80\x41", "\xC7\x80?", true},  // raw bytes of another encoding compare as bytes
  };
  // The streamed name and mask identify a failing row.
  for (const MaskCase& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.expected) << c.name << " ~ " << c.mask;
}

// A rest of exactly "*.*" matches at the start and after every star, not
// where the characters before it led.
TEST(WildcardMatch, AllFilesMatchesWhereverAStarHandsItTheRest) {
  // "a*.*" fails on "abc" because its rest is reached through a literal 'a', not a star, so it
  // must match like an ordinary pattern that needs a dot; "**.*" and "?**.*" succeed because a
  // star hands over the rest.
  const MaskCase cases[] = {
      {"abc", "*.*", true}, {"", "*.*", true},     {"abc", "**.*", true},
      {"x/y", "?**.*", true}, {"abc", "a*.*", false}, {"abc", "*x*.*", false},
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(WildcardMatch(c.name, c.mask, true), c.expected) << c.name << " ~ " << c.mask;
}

// A matcher that retried every split for each of the 61 stars would take exponential time on these
// inputs; the test only finishes promptly if the matcher avoids that.
TEST(WildcardMatch, ManyStarsStayFast) {
  const std::string name(200, 'a');
  std::string mask;
  // The mask is "*a" sixty times and then "*b". The 200-'a' name has no 'b', so it must fail, and
  // appending a 'b' makes it match.
  for (int i = 0; i < 60; ++i) mask += "*a";
  mask += "*b";
  EXPECT_FALSE(WildcardMatch(name.c_str(), mask.c_str(), true));
  EXPECT_TRUE(WildcardMatch((name + "b").c_str(), mask.c_str(), true));
  // With the third argument false, "A" does not match "a".
  EXPECT_FALSE(WildcardMatch("A", "a", false));
}

// In Turkish, dotted i pairs with İ and dotless ı pairs with I, so the Latin pair i/I no longer
// counts as the same letter.
TEST(CollationTables, TurkishLettersPairTheTurkishWay) {
  const CollationTables turkish = CollationTables::Build("tr");
  // The remaining checks stop if the built tables do not report a complete ordering.
  ASSERT_TRUE(turkish.IsCompleteOrdering());
  EXPECT_FALSE(turkish.SameIgnoringCase(U'i', U'I'));
  EXPECT_TRUE(turkish.SameIgnoringCase(U'i', U'İ'));
  EXPECT_TRUE(turkish.SameIgnoringCase(U'ı', U'I'));
  EXPECT_TRUE(turkish.SameIgnoringCase(U'ş', U'Ş'));
  EXPECT_TRUE(turkish.SameIgnoringCase(U'ç', U'Ç'));
  EXPECT_EQ(turkish.ToLower(U'I'), U'ı');
  EXPECT_TRUE(turkish.SameIgnoringCase(U' ', U'\0'));  // upper-casing pairs the space with NUL
  EXPECT_FALSE(turkish.SameIgnoringCase(U' ', U'_'));
  // Lower-casing NUL gives the space, the other half of the pairing checked above.
  EXPECT_EQ(turkish.ToLower(U'\0'), U' ');

  const CollationTables western = CollationTables::Build("pt");
  ASSERT_TRUE(western.IsCompleteOrdering());
  EXPECT_TRUE(western.SameIgnoringCase(U'i', U'I'));
  EXPECT_TRUE(western.SameIgnoringCase(U'ã', U'Ã'));
  EXPECT_TRUE(western.SameIgnoringCase(U'œ', U'Œ'));  // in the code page's 0x80-0x9F
  EXPECT_FALSE(western.SameIgnoringCase(U'a', U'b'));
  EXPECT_TRUE(western.SameIgnoringCase(U'ж', U'Ж'));  // outside the code page: the locale decides
}

// DrivePart yields "C:" or the whole "\\server\share" prefix, and "" for a relative path.
// DirectoryPart keeps the trailing backslash. WindowsFileExt treats only the backslash as a
// separator, so for "dir.d/readme" the extension runs from the dot through the '/'.
TEST(Names, WindowsPathParts) {
  EXPECT_EQ(DrivePart("C:\\tools\\f.txt"), "C:");
  EXPECT_EQ(DrivePart("\\\\server\\share\\dir\\f"), "\\\\server\\share");
  EXPECT_EQ(DrivePart("dir\\f"), "");
  EXPECT_EQ(DirectoryPart("a\\b\\c.txt"), "a\\b\\");
  EXPECT_EQ(LastComponent("C:f.txt"), "f.txt");
  EXPECT_EQ(WindowsFileExt("dir.d/readme"), ".d/readme");
  EXPECT_EQ(WindowsFileExt("dir.d\\readme"), "");
}

// Every plain entry carries 0x20 by default; the table overrides it for "dir/" (0x10) and
// "secret.txt" (0x22), the two items the attribute-filter row drops.
struct Item {
  std::string name;
  std::uint32_t attributes = 0x20;
};

// Joins the names that rules.Selects accepts, in item order, with single spaces, so each expected
// string is compared whole.
std::string Selected(const SelectionRules& rules, const std::vector<Item>& items) {
  std::string out;
  for (const Item& item : items)
    if (rules.Selects(item.name, item.attributes)) out += (out.empty() ? "" : " ") + item.name;
  return out;
}

TEST(SelectionRules, Table) {
  const std::vector<Item> items = {
      {"README"}, {"a.b.c"}, {"a.txt"}, {"dir/", 0x10}, {"dir/sub/x.txt"}, {"docs/a.txt"},
      {"docs/old.bak"}, {"top.bak"}, {"secret.txt", 0x22}, {"win\\style.txt"},
  };
  // One selection scenario: the label, the constructor arguments for SelectionRules, the options
  // it reads, and the space-joined names it should select.
  struct Case {
    const char* what;
    const char* mask;
    std::int32_t attr;
    const char* exclusion;
    bool recurse;
    TZAStorePathMode storePath;
    const char* expected;
  } cases[] = {
      {"everything", "*.*", 10431, "", true, spRelativePath,
       "README a.b.c a.txt dir/ dir/sub/x.txt docs/a.txt docs/old.bak top.bak secret.txt win\\style.txt"},
      {"no extension", "*.", 10431, "", true, spRelativePath, "README dir/"},
      {"by extension, any case", "*.TXT", 10431, "", true, spRelativePath,
       "a.txt dir/sub/x.txt docs/a.txt secret.txt win\\style.txt"},
      {"exclusion", "*.*", 10431, "*.bak", true, spRelativePath,
       "README a.b.c a.txt dir/ dir/sub/x.txt docs/a.txt secret.txt win\\style.txt"},
      {"attribute filter", "*.*", 0, "", true, spRelativePath,
       "README a.b.c a.txt dir/sub/x.txt docs/a.txt docs/old.bak top.bak win\\style.txt"},
      {"root only", "*.*", 10431, "", false, spRelativePath, "README a.b.c a.txt dir/ top.bak secret.txt"},
      {"one directory", "DOCS\\*.*", 10431, "", false, spRelativePath, "docs/a.txt docs/old.bak"},
      {"spelled-out directory", "docs\\a.txt", 10431, "", true, spRelativePath, "docs/a.txt"},
      {"backslash names only by last component", "win\\style.txt", 10431, "", true, spRelativePath, ""},
      {"drive dropped, bare name only", "C:style.txt", 10431, "", true, spRelativePath, "win\\style.txt"},
      {"drive kept", "C:style.txt", 10431, "", true, spFullPathWithDrive, ""},
      {"rooted mask", "C:\\*.txt", 10431, "", true, spRelativePath, ""},
      {"empty mask", "", 10431, "", true, spRelativePath, ""},
  };
  // Each row builds its own options and rules, so one row's Recurse or StorePath never affects
  // another.
  for (const Case& c : cases) {
    TZAOptions options;
    options.Recurse = c.recurse;
    options.StorePath = c.storePath;
    EXPECT_EQ(Selected(SelectionRules(c.mask, c.attr, c.exclusion, options), items), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zip
