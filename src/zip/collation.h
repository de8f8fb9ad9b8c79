// Character tables that make the case-insensitive comparison of names fast:
// built once over the 256 codes of the user's code page, so that matching a
// mask does not ask the locale about every pair of characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zip {

class CollationTables {
 public:
  // Tables by the rules of `language`: built-in ones for Turkish ("tr"),
  // otherwise from the platform's locale ordering and case conversion.
  static CollationTables Build(const std::string& language);
  // The tables of the user's locale, built on first use.
  static const CollationTables& Process();

  bool SameIgnoringCase(char32_t a, char32_t b) const;
  char32_t ToLower(char32_t c) const;
  // Every rank 0-255 occurs once: the tables decide comparisons.
  bool IsCompleteOrdering() const { return complete_; }

 private:
  using Table = std::array<std::uint8_t, 256>;

  void SetCodePage(std::uint16_t codePage);
  void RankByLocale();
  void CaseByLocale();
  void CaseByTurkishRules();
  void CheckOrdering();
  std::optional<std::uint8_t> CodeOf(char32_t c) const;

  std::array<char32_t, 256> chars_{};                   // code -> character
  std::vector<std::pair<char32_t, std::uint8_t>> high_;  // character -> code, sorted, codes 0x80 and up
  Table rank_{};        // code -> position in the locale's order
  Table byRank_{};      // position -> code
  Table upperRank_{};   // position -> position of the upper-case character
  Table lowerRank_{};   // position -> position of the lower-case character
  bool complete_ = false;
};

}  // namespace zip
