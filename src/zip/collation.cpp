/*
 * Builds tables over the 256 codes of a single-byte code page: each code's character, its rank in
 * locale order, and the ranks of its upper- and lower-case forms. Comparisons and lower-casing
 * then use table lookups instead of asking the locale. Build sets the code page, fills rank_, lets
 * CheckOrdering turn it into a permutation, then fills the case tables; this order matters because
 * the case tables are indexed by rank. When the ranks are not a permutation, the tables fall back
 * to code order and comparisons go to the locale. Process builds the user's tables once through a
 * function-local static.
 */
#include "zip/collation.h"

#include <algorithm>
#include <numeric>

#include "platform/ansi_codepage.h"
#include "platform/locale.h"

namespace zip {

namespace {

// Compared with the language of the user's locale in Process.
constexpr const char* kTurkish = "tr";

// Windows-1254 case pairs: dotted capital I and dotless small i pair with
// the ASCII i and I; the other accented letters lie 0x20 apart.
constexpr std::uint8_t kCapitalIDotted = 0xDD;
constexpr std::uint8_t kSmallIDotless = 0xFD;
constexpr std::uint8_t kCapitalS = 0xDE;
constexpr std::uint8_t kSmallS = 0xFE;

// The Turkish tables also pair the space with NUL: upper-casing turns 0x20
// into 0x00 and lower-casing 0x00 into 0x20. A name holds no NUL, so a
// space still matches only a space.
constexpr std::uint8_t kSpace = 0x20;
constexpr std::uint8_t kNul = 0x00;

std::uint8_t TurkishUpper(std::uint8_t c) {
  if (c == kSpace) return kNul;
  if (c == 'i') return kCapitalIDotted;
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 0x20);
  // Accented small letters lie 0x20 above their capitals: 0xE7 upper-cases to 0xC7. 0xF7 and 0xF8
  // are left unchanged.
  if ((c >= 0xE0 && c <= 0xF6) || (c >= 0xF9 && c <= 0xFC)) return static_cast<std::uint8_t>(c - 0x20);
  if (c == kSmallIDotless) return 'I';
  if (c == kSmallS) return kCapitalS;
  return c;
}

std::uint8_t TurkishLower(std::uint8_t c) {
  if (c == kNul) return kSpace;
  if (c == 'I') return kSmallIDotless;
  if (c == kCapitalIDotted) return 'i';
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c + 0x20);
  if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD9 && c <= 0xDC)) return static_cast<std::uint8_t>(c + 0x20);
  if (c == kCapitalS) return kSmallS;
  return c;
}

}  // namespace

CollationTables CollationTables::Build(const std::string& language) {
  CollationTables tables;
  if (language == kTurkish) {
    tables.SetCodePage(plat::kCodePageTurkish);
    // Only equality is ever asked of the ranks, so the code order serves.
    std::iota(tables.rank_.begin(), tables.rank_.end(), 0);
    tables.CheckOrdering();
    tables.CaseByTurkishRules();
  } else {
    tables.SetCodePage(plat::UserAnsiCodePage());
    tables.RankByLocale();
    tables.CheckOrdering();
    tables.CaseByLocale();
  }
  return tables;
}

const CollationTables& CollationTables::Process() {
  static const CollationTables tables = Build(plat::UserLocaleLanguage());
  return tables;
}

void CollationTables::SetCodePage(std::uint16_t codePage) {
  for (int code = 0; code < 256; ++code) {
    chars_[code] = plat::CodePageChar(codePage, static_cast<std::uint8_t>(code));
    // Only codes from 0x80 are stored, since CodeOf maps characters below 0x80 to their own code.
    if (code >= 0x80) high_.emplace_back(chars_[code], static_cast<std::uint8_t>(code));
  }
  std::sort(high_.begin(), high_.end());
}

void CollationTables::RankByLocale() {
  for (int c = 0; c < 256; ++c) {
    int before = 0;
    // A character's rank is the count of characters strictly before it. Two characters the locale
    // ranks equal both get rank k, leaving another rank unused, which CheckOrdering detects.
    for (int d = 0; d < 256; ++d) before += plat::CompareCharsByLocale(chars_[d], chars_[c], false) < 0;
    rank_[c] = static_cast<std::uint8_t>(before);
  }
}

void CollationTables::CheckOrdering() {
  std::array<bool, 256> seen{};
  for (int c = 0; c < 256; ++c) {
    // A duplicate rank leaves byRank_ with the last code for it and some other rank unseen.
    seen[rank_[c]] = true;
    byRank_[rank_[c]] = static_cast<std::uint8_t>(c);
  }
  complete_ = std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
  if (!complete_) {
    std::iota(rank_.begin(), rank_.end(), 0);
    std::iota(byRank_.begin(), byRank_.end(), 0);
  }
}

void CollationTables::CaseByLocale() {
  for (int c = 0; c < 256; ++c) {
    const auto upper = CodeOf(plat::UpperCaseChar(chars_[c]));
    const auto lower = CodeOf(plat::LowerCaseChar(chars_[c]));
    // A character whose case form is outside the code page keeps its own rank.
    upperRank_[rank_[c]] = rank_[upper.value_or(static_cast<std::uint8_t>(c))];
    lowerRank_[rank_[c]] = rank_[lower.value_or(static_cast<std::uint8_t>(c))];
  }
}

void CollationTables::CaseByTurkishRules() {
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    upperRank_[rank_[c]] = rank_[TurkishUpper(code)];
    lowerRank_[rank_[c]] = rank_[TurkishLower(code)];
  }
}

std::optional<std::uint8_t> CollationTables::CodeOf(char32_t c) const {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  // Pairing c with code 0 makes lower_bound find the first entry for c.
  const auto it = std::lower_bound(high_.begin(), high_.end(), std::make_pair(c, std::uint8_t{0}));
  if (it == high_.end() || it->first != c) return std::nullopt;
  return it->second;
}

bool CollationTables::SameIgnoringCase(char32_t a, char32_t b) const {
  if (a == b) return true;
  if (complete_) {
    const auto codeA = CodeOf(a);
    const auto codeB = CodeOf(b);
    if (codeA && codeB) {
      const std::uint8_t rankA = rank_[*codeA];
      const std::uint8_t rankB = rank_[*codeB];
      // Two characters whose upper-case forms share a rank count as equal.
      return rankA == rankB || upperRank_[rankA] == upperRank_[rankB];
    }
  }
  // Used for characters outside the code page, or when the ranks failed CheckOrdering.
  return plat::CompareCharsByLocale(a, b, true) == 0;
}

char32_t CollationTables::ToLower(char32_t c) const {
  const auto code = CodeOf(c);
  if (!complete_ || !code) return plat::LowerCaseChar(c);
  // Goes from code to rank, from rank to the lower-case rank, then back to a code and its
  // character.
  return chars_[byRank_[lowerRank_[rank_[*code]]]];
}

}  // namespace zip
