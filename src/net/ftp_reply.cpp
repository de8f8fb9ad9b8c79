#include "ftp_reply.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "net/ftp_reply_codes.h"
#include "platform/exception.h"
#include "platform/sysutils.h"

namespace net {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t DigitRunEnd(const std::string& text, std::size_t from) {
  while (from < text.size() && IsDigit(text[from])) ++from;
  return from;
}

// The decimal value of text[from, to), or nullopt when it overflows.
std::optional<std::int64_t> DecimalValue(const std::string& text, std::size_t from, std::size_t to) {
  std::int64_t value = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool StartsWithNoCase(const std::string& text, std::size_t at, const char* word) {
  for (std::size_t i = 0; word[i]; ++i)
    if (at + i >= text.size() || std::toupper(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  return true;
}

// "(N bytes)": the count servers usually put in their transfer reply.
std::optional<std::int64_t> ParenthesisedByteCount(const std::string& line) {
  for (std::size_t open = line.find('('); open != std::string::npos; open = line.find('(', open + 1)) {
    std::size_t i = open + 1;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t end = DigitRunEnd(line, i);
    if (end == i) continue;
    std::size_t word = end;
    while (word < line.size() && line[word] == ' ') ++word;
    if (word == end || !StartsWithNoCase(line, word, "BYTE")) continue;
    return DecimalValue(line, i, end).value_or(0);
  }
  return std::nullopt;
}

// The number nearest before the first "BYTE".
std::int64_t NumberBeforeByteWord(const std::string& line) {
  const std::size_t word = plat::UpperCaseAscii(line).find("BYTE");
  if (word == std::string::npos) return 0;
  std::size_t end = word;
  while (end > 0 && !IsDigit(line[end - 1])) --end;
  if (end == 0) return 0;
  std::size_t start = end;
  while (start > 0 && IsDigit(line[start - 1])) --start;
  return DecimalValue(line, start, end).value_or(0);
}

// "h1,h2,h3,h4,p1,p2" at `at` (blanks allowed after the commas).
std::optional<std::array<std::int64_t, 6>> SixNumbersAt(const std::string& line, std::size_t at) {
  std::array<std::int64_t, 6> numbers{};
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (k > 0) {
      if (at >= line.size() || line[at] != ',') return std::nullopt;
      ++at;
      while (at < line.size() && line[at] == ' ') ++at;
    }
    const std::size_t end = DigitRunEnd(line, at);
    if (end == at || end - at > 9) return std::nullopt;
    numbers[k] = *DecimalValue(line, at, end);
    at = end;
  }
  return numbers;
}

}  // namespace

std::int32_t LeadingNumber(const std::string& line) {
  std::size_t end = 0;
  while (end < line.size() && end < 10 && IsDigit(line[end])) ++end;
  if (end == 0) return 0;
  return plat::TryStrToInt(line.substr(0, end)).value_or(0);
}

bool HasReplyCode(const std::string& line) {
  if (line.size() < 3 || line[0] < '1' || line[0] > '5' || !IsDigit(line[1]) || !IsDigit(line[2])) return false;
  return line.size() == 3 || line[3] == ' ' || line[3] == '-' || line[3] == '\r' || line[3] == '\n';
}

bool OpensMultilineReply(const std::string& line) {
  return line.size() >= 4 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) && line[3] == '-';
}

bool ClosesMultilineReply(const std::string& firstLine, const std::string& line) {
  if (line.size() < 3 || line.compare(0, 3, firstLine, 0, 3) != 0) return false;
  return line.size() == 3 || line[3] == ' ' || line[3] == '\r' || line[3] == '\n';
}

std::string NthField(const std::string& text, char delimiter, int n) {
  if (n < 1) return "";
  std::size_t start = 0;
  for (int field = 1; field < n; ++field) {
    const std::size_t next = text.find(delimiter, start);
    if (next == std::string::npos) return "";
    start = next + 1;
  }
  return text.substr(start, text.find(delimiter, start) - start);
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::int64_t ParseByteCount(const std::string& line) {
  if (auto count = ParenthesisedByteCount(line)) return *count;
  return NumberBeforeByteWord(line);
}

bool StatesExactByteCount(const std::string& line) { return ParenthesisedByteCount(line).has_value(); }

std::optional<std::int64_t> ParseSizeReply(const std::string& line) {
  const std::string text = WithoutLineEnd(line);
  if (text.size() < 5 || LeadingNumber(text) != kReplyFileStatus || text[3] != ' ') return std::nullopt;
  const std::size_t end = DigitRunEnd(text, 4);
  if (end == 4 || end != text.size()) return std::nullopt;
  return DecimalValue(text, 4, end);
}

std::uint16_t ParsePassivePort(const std::string& line) {
  // Scanning for the numbers, as RFC 1123 asks, reads every wording servers
  // use; the reply code itself is skipped.
  for (std::size_t at = std::min<std::size_t>(3, line.size()); at < line.size(); ++at) {
    if (!IsDigit(line[at]) || IsDigit(line[at - 1])) continue;
    const auto numbers = SixNumbersAt(line, at);
    if (!numbers) continue;
    const bool bytes = std::all_of(numbers->begin(), numbers->end(), [](std::int64_t n) { return n <= 255; });
    const std::int64_t port = (*numbers)[4] * 256 + (*numbers)[5];
    if (!bytes || port == 0) break;
    return static_cast<std::uint16_t>(port);
  }
  throw plat::EConvertError("Invalid passive mode reply: " + WithoutLineEnd(line));
}

}  // namespace net
