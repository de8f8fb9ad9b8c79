/*
 * Parses integers in the run-time library's manner, changes ASCII letter case, and formats
 * printf-style into a std::string. StrToInt wraps TryStrToInt and turns its empty result into an
 * EConvertError.
 */
#include "sysutils.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

#include "exception.h"

namespace plat {

namespace {

// Gives the digit's value in the base, or -1 when c is not a digit there; letters count only when
// hex is set.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits after it, and an empty or all-blank text, is no number.
  if (i == text.size()) return std::nullopt;
  const std::int64_t base = hex ? 16 : 10;
  // Hexadecimal texts may spell any 32-bit pattern; decimal ones must fit.
  const std::int64_t limit = hex ? 0xFFFFFFFFLL : (negative ? 2147483648LL : 2147483647LL);
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], hex);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Checked after every digit, so value stays below 16 * 0xFFFFFFFF + 16 and never overflows the
    // 64-bit total.
    if (value > limit) return std::nullopt;
  }
  if (negative) value = -value;
  // Goes through uint32 so hexadecimal patterns wrap: "$FFFFFFFF" reaches 4294967295 and becomes
  // -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int32_t StrToInt(const std::string& text) {
  if (auto value = TryStrToInt(text)) return *value;
  throw EConvertError("'" + text + "' is not a valid integer value");
}

std::string UpperCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string LowerCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // This first pass only measures; it uses a copy because one vsnprintf call uses up a va_list.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // size() + 1 makes room for the zero that vsnprintf writes, which std::string holds past its
  // size; a negative length gives "".
  if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

}  // namespace plat
