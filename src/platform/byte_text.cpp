/*
 * Converts bytes to lower-case hex and to padded base64, and base64 back to bytes. Decoding
 * accepts only the exact text the encoder would produce, so each byte sequence has exactly one
 * text.
 */
#include "platform/byte_text.h"

#include <algorithm>

namespace plat {

namespace {

constexpr const char* kHexDigits = "0123456789abcdef";
constexpr const char* kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// Linear search of the alphabet; any character outside it, the pad included, gives -1.
int Base64Value(char c) {
  for (int i = 0; i < 64; ++i)
    if (kBase64Alphabet[i] == c) return i;
  return -1;
}

}  // namespace

std::string HexOf(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  // Two digits per byte, high nibble first.
  text.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    text += kHexDigits[bytes[i] >> 4];
    text += kHexDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string Base64Encode(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; i += 3) {
    // n is 3 except in a final group of 1 or 2 bytes. n bytes fill n+1 characters and the rest are
    // pads: one byte 0x4D makes group 0x4D0000, indices 19 and 16, then two pads.
    const std::size_t n = std::min<std::size_t>(3, size - i);
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    for (std::size_t k = 0; k < 4; ++k)
      text += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 0x3F] : kPad;
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> Base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // A lone pad in the third place leaves pads at 0, and that place then fails as an unknown
    // character.
    const int pads = (text[i + 3] == kPad) + (text[i + 2] == kPad && text[i + 3] == kPad);
    // Pads are allowed only in the final group.
    if (pads > 0 && !last) return std::nullopt;
    std::uint32_t group = 0;
    for (int k = 0; k < 4; ++k) {
      const int value = k >= 4 - pads ? 0 : Base64Value(text[i + k]);
      if (value < 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // The bits a padded group does not use must be zero (one text per bytes).
    if ((pads == 1 && (group & 0xFF)) || (pads == 2 && (group & 0xFFFF))) return std::nullopt;
    for (int k = 0; k < 3 - pads; ++k) bytes.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * k)));
  }
  // An empty text decodes to no bytes.
  return bytes;
}

}  // namespace plat
