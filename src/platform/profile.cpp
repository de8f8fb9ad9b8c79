// The profile rules themselves; only reading the file is left to the
// platform's implementation.
#include "profile.h"

#include <string_view>

namespace plat {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// 0x1A is the old end-of-file mark that editors of the desktop platform
// still leave at the end of text files; the profile functions skip it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1A'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// "[name]" (text after the last ']' is ignored); false for any other line.
bool ParseSectionHeader(std::string_view line, std::string_view& name) {
  if (line.empty() || line.front() != '[') return false;
  const std::size_t close = line.rfind(']');
  if (close == std::string_view::npos) return false;
  name = line.substr(1, close - 1);
  return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// What the caller gets: the value without one pair of enclosing quotes, cut
// where a C string would end and at the longest value the functions return.
std::string ReturnedValue(std::string_view value) {
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  value = value.substr(0, value.find('\0'));
  return std::string(value.substr(0, kProfileValueMax));
}

std::string_view NextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

}  // namespace

std::string GetProfileStringFromText(const std::string& text, const std::string& section,
                                     const std::string& key, const std::string& defaultValue) {
  const std::string_view wantedSection = Trim(section);
  const std::string_view wantedKey = Trim(key);
  std::string_view rest = text;
  if (rest.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) rest.remove_prefix(kUtf8ByteOrderMark.size());

  // Only the first section of the wanted name is searched, and in it the
  // first line of the wanted key; lines without '=' name no value.
  bool inWantedSection = false;
  bool wantedSectionSeen = false;
  while (!rest.empty()) {
    const std::string_view line = Trim(NextLine(rest));
    std::string_view sectionName;
    if (ParseSectionHeader(line, sectionName)) {
      if (wantedSectionSeen) break;
      inWantedSection = wantedSectionSeen = EqualsIgnoringCase(sectionName, wantedSection);
      continue;
    }
    if (!inWantedSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (EqualsIgnoringCase(Trim(line.substr(0, equals)), wantedKey)) return ReturnedValue(Trim(line.substr(equals + 1)));
  }
  // Trailing blanks of the default are dropped, as the desktop functions do.
  std::string_view fallback = defaultValue;
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
  return std::string(fallback.substr(0, kProfileValueMax));
}

}  // namespace plat
