/*
 * Decodes and encodes UTF-8 one character at a time, mapping each byte of a malformed sequence to
 * kRawByteBase plus that byte, and back again.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace plat {

namespace {

// Gives the length a lead byte announces, or 0 for a continuation byte or a lead above 0xF7.
int SequenceLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

char32_t NextChar(const char*& p) {
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto lead = static_cast<std::uint8_t>(*p);
  const int length = SequenceLength(lead);
  // 0x7F >> length keeps the lead's payload bits: for length 2 the mask is 0x1F.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  bool valid = length != 0;
  // A terminating zero is no continuation byte, so this never reads past it.
  for (int i = 1; valid && i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(p[i]);
    valid = (next & 0xC0) == 0x80;
    c = (c << 6) | (next & 0x3F);
  }
  // Refuses overlong forms, values past 0x10FFFF and surrogates; then only the lead byte is used
  // up.
  valid = valid && c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
  if (!valid) {
    ++p;
    return kRawByteBase + lead;
  }
  p += length;
  return c;
}

void AppendChar(std::string& out, char32_t c) {
  // Tested first because raw bytes lie among the surrogates, which the three-byte branch would
  // encode.
  if (IsRawByte(c)) {
    out += static_cast<char>(c - kRawByteBase);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace plat
